"""qiro-auth-cli driven through a real pseudo-terminal: goldens of what it prints, its
passphrase prompts, refusals, the file kinds it imports and the files it refuses."""

import base64
import hashlib
import hmac
import json
import os
import re
import signal
import stat
import struct
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import pty_run  # noqa: E402

BINARY = os.environ["QIRO_CLI_BINARY"]
FIXTURES = Path(os.environ["QIRO_FIXTURES"])
GOLDEN = Path(__file__).parent / "golden"
APP_FOLDER = os.environ["QIRO_APPLICATION_ID"]
STORE_FILE = os.environ["QIRO_STORE_FILE"]

PASS = "correct horse battery"
BACKUP_PASS = "a different backup passphrase"
UNLOCK_FAILED = "Could not unlock. Check your passphrase and backup.\n"
# RFC 4226's key and its first codes.
RFC_SECRET = base64.b32encode(b"12345678901234567890").decode()
RFC_CODES = ["755224", "287082", "359152", "969429"]
HOTP_LINK = f"otpauth://hotp/Example%20Bank:carol?secret={RFC_SECRET}&issuer=Example%20Bank&counter=0"
TOTP_SECRET = "JBSWY3DPEHPK3PXP"
TOTP_LINK = f"otpauth://totp/GitHub:alice?secret={TOTP_SECRET}&issuer=GitHub"

PLAIN_KINDS = [  # every plain kind the import reads, with the accounts its fixture holds
    "2fas_plain.2fas", "aegis_plain.json", "bitwarden_plain.csv", "bitwarden_plain.json",
    "ente_plain.txt", "lastpass_plain.json", "raivo_plain.json", "google_plain.txt",
]


def google_link():
    """A Google Authenticator transfer link of one TOTP and one HOTP account, one batch."""
    def varint(n):
        out = b""
        while True:
            out += bytes([(n & 0x7F) | (0x80 if n > 0x7F else 0)])
            n >>= 7
            if not n:
                return out

    def field(number, value):
        if isinstance(value, int):
            return varint(number << 3) + varint(value)
        return varint(number << 3 | 2) + varint(len(value)) + value

    def account(secret, name, issuer, kind, counter=0):
        # algorithm SHA1 (1), six digits (1), type HOTP (1) or TOTP (2)
        return (field(1, secret) + field(2, name.encode()) + field(3, issuer.encode())
                + field(4, 1) + field(5, 1) + field(6, kind) + field(7, counter))

    payload = (field(1, account(b"Hello!\xde\xad\xbe\xef", "john.doe@example.com", "Example", 2))
               + field(1, account(b"12345678901234567890", "carol", "Example Bank", 1, 5))
               + field(2, 1) + field(3, 1) + field(4, 0) + field(5, 42))
    data = base64.b64encode(payload).decode()
    return "otpauth-migration://offline?data=" + data.replace("+", "%2B").replace("/", "%2F").replace("=", "%3D")


def totp(secret, t, period=30, digits=6):
    key = base64.b32decode(secret)
    mac = hmac.new(key, struct.pack(">Q", int(t) // period), hashlib.sha1).digest()
    offset = mac[-1] & 15
    value = struct.unpack(">I", mac[offset:offset + 4])[0] & 0x7FFFFFFF
    return str(value % 10**digits).zfill(digits)


class Cli(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory(prefix="qiro-cli-")
        self.dir = Path(self.home.name)
        self.env = {
            "PATH": "/usr/bin:/bin",
            "HOME": str(self.dir),
            "XDG_DATA_HOME": str(self.dir / "data"),
            "LC_ALL": "C.UTF-8",
            "TERM": "dumb",
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    def tearDown(self):
        self.home.cleanup()

    def cli(self, *args, answers=(), **kw):
        return pty_run.run(BINARY, list(args), self.env, answers, **kw)

    def ok(self, *args, answers=(PASS,), **kw):
        r = self.cli(*args, answers=answers, **kw)
        self.assertEqual(r.status, 0, r.err)
        return r

    def refused(self, *args, err, answers=(PASS,), **kw):
        r = self.cli(*args, answers=answers, **kw)
        self.assertEqual((r.status, r.err), (1, err))
        return r

    def create(self):
        return self.ok("create", answers=(PASS, PASS))

    def file(self, name, text):
        path = self.dir / name
        path.write_text(text)
        return str(path)

    def store(self):
        return self.dir / "data" / APP_FOLDER / STORE_FILE

    def golden(self, name, text):
        self.assertEqual(text, (GOLDEN / name).read_text(), name)

    def entries(self, *extra):
        return json.loads(self.ok("list", "--json", *extra).out)


class Usage(Cli):
    def test_help_describes_every_command(self):
        r = self.ok("--help", answers=())
        self.golden("help.txt", r.out)
        for command in ["create", "list", "code", "import", "backup", "backup verify", "export"]:
            with self.subTest(command):
                r = self.ok(*command.split(), "--help", answers=())
                self.assertTrue(r.out.startswith(f"Usage: qiro-auth-cli {command}"), r.out)
                self.assertIn("--passphrase-fd N", r.out)
                self.assertEqual(r.err, "")

    def test_wrong_usage_exits_2_before_anything_is_asked(self):
        cases = [
            ([], "no command given"),
            (["unlock"], "unknown command 'unlock'"),
            (["list", "--secret"], "unknown option '--secret'"),
            (["code"], "code needs QUERY"),
            (["code", "a", "b"], "code needs QUERY"),
            (["create", "extra"], "create takes no operands"),
            (["export", "out.txt"], "--format links|json|csv is required"),
            (["list", "--passphrase-fd", "x"], "--passphrase-fd needs a descriptor number, not 'x'"),
            (["list", "--passphrase-fd"], "--passphrase-fd needs a value"),
            (["list", "--format", "csv"], "unknown option '--format'"),
        ]
        for args, message in cases:
            with self.subTest(args):
                r = self.cli(*args)
                self.assertEqual(r.status, 2)
                self.assertTrue(r.err.startswith(f"qiro-auth-cli: {message}\n"), r.err)
                self.assertEqual((r.out, r.prompts), ("", []))
        r = self.create() and self.cli("export", "--format", "xml", "--unencrypted", "x", answers=())
        self.assertEqual(r.status, 2)
        self.assertIn("--format must be links, json or csv", r.err)


class Create(Cli):
    def test_create_asks_twice_without_echo_and_stores_a_private_vault(self):
        r = self.create()
        self.assertEqual(r.prompts, ["New vault passphrase:", "Repeat the passphrase:"])
        self.assertNotIn(PASS, r.terminal)
        self.assertEqual(r.out, "")
        self.assertEqual(r.err, f"Encrypted vault created in {self.store()}\n")
        self.assertEqual(stat.S_IMODE(self.store().stat().st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(self.store().parent.stat().st_mode), 0o700)
        self.assertEqual(self.entries(), [])

    def test_create_refusals(self):
        self.refused("create", answers=(PASS, PASS + "x"), err="Passphrases do not match\n")
        self.refused("create", answers=("short", "short"),
                     err="Use a passphrase of 14–1024 characters\n")
        self.assertFalse(self.store().exists() and self.cli("list", answers=(PASS,)).status == 0)
        self.create()
        self.refused("create", answers=(),
                     err=f"A vault is already stored in {self.store()}. Move it aside first to start over.\n")

    def test_echo_comes_back_after_every_prompt_and_after_ctrl_c(self):
        r = self.create()
        self.assertTrue(r.echo)
        r = self.cli("list", answers=(b"\x03",))
        self.assertEqual(r.status, -signal.SIGINT)
        self.assertTrue(r.echo, "Ctrl+C at a prompt left the terminal without echo")
        self.assertEqual(r.out, "")

    def test_commands_on_no_vault_say_how_to_make_one(self):
        self.refused("list", answers=(), err=f"No vault is stored in {self.store()}. "
                     "Create one with: qiro-auth-cli create\n")

    def test_a_wrong_passphrase_is_refused_with_the_unlock_message(self):
        self.create()
        for command in (["list"], ["code", "x"], ["export", "--format", "json", "--unencrypted",
                                                   str(self.dir / "out.json")]):
            with self.subTest(command[0]):
                r = self.refused(*command, answers=("not the passphrase",), err=UNLOCK_FAILED)
                self.assertEqual(r.out, "")
        self.assertFalse((self.dir / "out.json").exists())


class Codes(Cli):
    def setUp(self):
        super().setUp()
        self.create()
        self.ok("import", self.file("links.txt", f"{HOTP_LINK}\n{TOTP_LINK}\n"
                                    "otpauth://totp/GitLab:alice?secret=KRSXG5CTMVRXEZLU&issuer=GitLab\n"))

    def test_hotp_code_counts_as_a_use_and_advance_moves_the_counter(self):
        r = self.ok("code", "bank")
        self.assertEqual(r.out, f"{RFC_CODES[0]}  Counter 0\n")
        r = self.ok("code", "BANK", "--advance", "--json")
        self.assertEqual(r.out, json.dumps({"issuer": "Example Bank", "account": "carol",
                                            "code": RFC_CODES[1], "secondsLeft": None}, indent=2) + "\n")
        self.assertEqual(self.ok("code", "carol", "--advance").out, f"{RFC_CODES[2]}  Counter 2\n")
        bank = next(e for e in self.entries() if e["issuer"] == "Example Bank")
        self.assertEqual((bank["counter"], bank["used"]), (2, 3))
        self.assertGreater(bank["lastUsed"], 0)
        self.assertNotIn("secret", bank)

    def test_totp_code_and_next_code(self):
        before = time.time()
        r = self.ok("code", "github", "--json")
        after = time.time()
        got = json.loads(r.out)
        self.assertEqual(list(got), ["issuer", "account", "code", "secondsLeft"])
        self.assertIn(got["code"], {totp(TOTP_SECRET, before), totp(TOTP_SECRET, after)})
        self.assertIn(got["secondsLeft"], range(1, 31))
        r = self.ok("code", "github", "--next")
        code, left = r.out.split()
        self.assertIn(code, {totp(TOTP_SECRET, before + 30), totp(TOTP_SECRET, time.time() + 30)})
        self.assertRegex(left, r"^([1-9]|[12][0-9]|30)s$")

    def test_code_refusals(self):
        self.refused("code", "git", err="2 accounts match. Narrow the search:\n"
                     "  GitHub alice · TOTP\n  GitLab alice · TOTP\n")
        self.refused("code", "nobody", err="No matching accounts.\n")
        self.refused("code", "bank", "--next",
                     err="An HOTP account has no next code. Use --advance for a new one.\n")
        self.refused("code", "github", "--advance", err="Cannot advance this code\n")
        # Nothing of the refused commands was saved.
        self.assertEqual([e["used"] for e in self.entries()], [0, 0, 0])

    def test_list_in_the_vaults_sort_order(self):
        self.golden("list.txt", self.ok("list").out)
        self.assertEqual([e["issuer"] for e in self.entries("--all")],
                         ["Example Bank", "GitHub", "GitLab"])


class Import(Cli):
    def test_every_plain_kind_previews_then_imports_all_or_nothing(self):
        for i, name in enumerate(PLAIN_KINDS):
            with self.subTest(name):
                self.env["XDG_DATA_HOME"] = str(self.dir / f"data-{i}")
                self.create()
                path = (self.file(name, google_link()) if name == "google_plain.txt"
                        else str(FIXTURES / name))
                golden = "import_" + name.replace(".", "_") + ".txt"
                dry = self.ok("import", "--dry-run", path)
                self.golden(golden, dry.out)
                self.assertEqual(dry.err, "")
                before = self.entries()
                self.assertEqual(before, self.entries())
                preview = json.loads(self.ok("import", "--dry-run", "--json", path).out)
                self.assertEqual(list(preview), ["ready", "duplicates", "accounts"])
                r = self.ok("import", path)
                self.assertEqual((r.out, r.err), (dry.out, "Accounts imported on this device\n"))
                after = self.entries()
                self.assertEqual(len(after), len(before) + preview["ready"])
                again = json.loads(self.ok("import", "--json", path).out)
                self.assertEqual((again["ready"], again["accounts"]), (0, []))
                self.assertEqual(again["duplicates"], preview["ready"] + preview["duplicates"])
                self.assertEqual(len(self.entries()), len(after))

    def test_an_encrypted_export_asks_for_its_password_last(self):
        export = FIXTURES / "aegis_encrypted.json"
        self.create()
        password = "Fixture p\u00e4ssword 1"
        r = self.ok("import", "--dry-run", str(export), answers=(PASS, password))
        self.assertEqual(r.prompts[0], "Vault passphrase:")
        self.assertTrue(r.prompts[1].endswith("\nExport password:"), r.prompts)
        self.assertNotIn(password, r.terminal)
        self.golden("import_aegis_plain_json.txt", r.out)
        r = self.cli("import", str(export), answers=(PASS, "not the password"))
        self.assertEqual((r.status, r.out), (1, ""))
        self.assertNotEqual(r.err, "")
        self.assertEqual(self.entries(), [])
        self.ok("import", str(export), answers=(PASS, password))
        self.assertEqual(len(self.entries()), 4)

    def test_a_binary_encrypted_backup_is_read_from_its_file_as_it_stands(self):
        self.create()
        plain = self.ok("import", "--dry-run", str(FIXTURES / "stratum_plain.authpro"),
                        answers=(PASS,))
        r = self.ok("import", "--dry-run", str(FIXTURES / "stratum_encrypted.authpro"),
                    answers=(PASS, "Fixture p\u00e4ssword 1"))
        self.assertTrue(r.prompts[1].endswith("\nExport password:"), r.prompts)
        self.assertEqual(r.out, plain.out)

    def test_bad_files_are_refused_and_change_nothing(self):
        self.create()
        big = self.dir / "big.txt"
        big.write_bytes(b" " * (5242880 + 1))
        fifo = self.dir / "fifo.txt"
        os.mkfifo(fifo)
        cases = [
            (str(self.dir / "missing.json"),
             f"Cannot read {self.dir / 'missing.json'}: No such file or directory\n"),
            (str(self.dir), "Import is not a regular file\n"),
            (str(fifo), "Import is not a regular file\n"),
            (str(big), "Import exceeds 5 MB\n"),
            (self.file("empty.txt", " \n\t\n"), "Choose an export or paste an otpauth link\n"),
            (self.file("garbage.txt", "not an export"),
             "Use otpauth links or a supported JSON/CSV export\n"),
            (self.file("2fas_encrypted.2fas", json.dumps(
                {"schemaVersion": 4, "services": [], "servicesEncrypted": "AAAA:BBBB:CCCC"})),
             "Decrypt this provider export in its original app before importing\n"),
            (self.file("half.txt", f"{TOTP_LINK}\notpauth://totp/x?secret=1\n"), None),
        ]
        for path, message in cases:
            with self.subTest(Path(path).name):
                r = self.cli("import", path, answers=(PASS,))
                self.assertEqual((r.status, r.out), (1, ""))
                if message is not None:
                    self.assertEqual(r.err, message)
                else:
                    self.assertNotEqual(r.err, "")
        self.assertEqual(self.entries(), [])


class Backup(Cli):
    def setUp(self):
        super().setUp()
        self.create()
        self.ok("import", self.file("links.txt", f"{HOTP_LINK}\n{TOTP_LINK}\n"))
        self.backup = self.dir / "vault.norvo"

    def test_backup_then_verify_with_its_own_passphrase(self):
        r = self.ok("backup", str(self.backup), answers=(PASS, BACKUP_PASS, BACKUP_PASS))
        self.assertEqual(r.prompts, ["Vault passphrase:", "New backup passphrase:",
                                     "Repeat the backup passphrase:"])
        self.assertEqual(r.err, f"Encrypted backup written to {self.backup}\n")
        self.assertEqual(stat.S_IMODE(self.backup.stat().st_mode), 0o600)
        r = self.ok("backup", "verify", str(self.backup), answers=(BACKUP_PASS,))
        self.assertEqual(r.prompts, ["Backup passphrase:"])
        self.assertRegex(r.out, r"^Backup opens: 2 accounts, written \d{4}-\d\d-\d\d \d\d:\d\d UTC\n$")
        self.refused("backup", "verify", str(self.backup), answers=(PASS,),
                     err="Could not open this backup. Check its passphrase.\n")

    def test_the_stored_fixture_verifies(self):
        r = self.ok("backup", "verify", str(FIXTURES / "qiro_encrypted.norvo"),
                    answers=("correct horse battery staple",))
        self.assertTrue(r.out.startswith("Backup opens: 2 accounts, written "), r.out)

    def test_backup_refusals_write_nothing(self):
        self.refused("backup", str(self.backup), answers=(PASS, BACKUP_PASS, BACKUP_PASS + "!"),
                     err="Passphrases do not match\n")
        self.refused("backup", str(self.backup), answers=(PASS, "too short", "too short"),
                     err="Use a passphrase of 14–1024 characters\n")
        self.assertFalse(self.backup.exists())
        self.backup.write_text("mine")
        self.refused("backup", str(self.backup), answers=(PASS, BACKUP_PASS, BACKUP_PASS),
                     err=f"{self.backup} already exists. Choose a new file name.\n")
        self.assertEqual(self.backup.read_text(), "mine")

    def test_verify_refuses_what_is_not_a_backup(self):
        big = self.dir / "big.norvo"
        big.write_bytes(b" " * (8388608 + 1))
        cases = [
            (self.file("notjson.norvo", "{"), "Backup is not valid JSON (at byte 2)\n"),
            (self.file("links.norvo", TOTP_LINK), "Backup is not valid JSON (at byte 1)\n"),
            (str(big), "Backup exceeds 8 MB\n"),
            (str(self.dir), "Backup is not a regular file\n"),
        ]
        for path, message in cases:
            with self.subTest(Path(path).name):
                self.refused("backup", "verify", path, answers=(BACKUP_PASS,), err=message)
        foreign = json.loads((FIXTURES / "qiro_encrypted.norvo").read_text())
        foreign["app"] = "other"
        self.refused("backup", "verify", self.file("foreign.norvo", json.dumps(foreign)),
                     answers=(BACKUP_PASS,), err="Unsupported backup for this app\n")


class Export(Cli):
    def test_plaintext_exports_import_back(self):
        self.create()
        self.ok("import", self.file("links.txt", f"{HOTP_LINK}\n{TOTP_LINK}\n"))
        original = [(e["issuer"], e["account"], e["type"]) for e in self.entries()]
        refused = self.dir / "refused.txt"
        self.refused("export", "--format", "links", str(refused), answers=(),
                     err="A plaintext export holds every setup secret in the clear. Add "
                     "--unencrypted to write it anyway, or use qiro-auth-cli backup for an "
                     "encrypted copy.\n")
        self.assertFalse(refused.exists())
        for fmt in ("links", "json", "csv"):
            with self.subTest(fmt):
                out = self.dir / f"export.{fmt}"
                r = self.ok("export", "--format", fmt, "--unencrypted", str(out))
                self.assertEqual(r.err, f"Plaintext export written to {out}. It contains your setup secrets.\n")
                self.assertEqual(stat.S_IMODE(out.stat().st_mode), 0o600)
                if fmt == "links":
                    self.golden("export_links.txt", out.read_text())
                fresh = Cli("run")
                fresh.setUp()
                try:
                    fresh.create()
                    fresh.ok("import", str(out))
                    self.assertEqual([(e["issuer"], e["account"], e["type"]) for e in fresh.entries()],
                                     original)
                finally:
                    fresh.tearDown()


class PassphraseFd(Cli):
    def test_one_line_per_prompt_in_prompt_order_without_a_terminal(self):
        read, write = os.pipe()
        os.write(write, f"{PASS}\r\n{PASS}\n".encode())
        os.close(write)
        r = self.cli("create", "--passphrase-fd", str(read), pass_fds=(read,), terminal=False)
        os.close(read)
        self.assertEqual((r.status, r.err), (0, f"Encrypted vault created in {self.store()}\n"))
        read, write = os.pipe()
        os.write(write, f"{PASS}\n{BACKUP_PASS}\n{BACKUP_PASS}\n".encode())
        os.close(write)
        backup = self.dir / "fd.norvo"
        r = self.cli("backup", f"--passphrase-fd={read}", str(backup), pass_fds=(read,),
                     terminal=False)
        os.close(read)
        self.assertEqual(r.status, 0, r.err)
        # A terminal is there, but the descriptor is asked: no prompt shows.
        read, write = os.pipe()
        os.write(write, f"{BACKUP_PASS}\n".encode())
        os.close(write)
        r = self.cli("backup", "verify", str(backup), "--passphrase-fd", str(read), pass_fds=(read,))
        os.close(read)
        self.assertEqual((r.status, r.prompts), (0, []))
        self.assertTrue(r.out.startswith("Backup opens: 0 accounts"))

    def test_too_few_lines_and_no_terminal_are_refused(self):
        self.create()
        read, write = os.pipe()
        os.write(write, f"{PASS}\n{BACKUP_PASS}\n".encode())
        os.close(write)
        backup = self.dir / "short.norvo"
        r = self.cli("backup", str(backup), "--passphrase-fd", str(read), pass_fds=(read,),
                     terminal=False)
        os.close(read)
        self.assertEqual((r.status, r.err), (1, f"No passphrase left to read on descriptor {read}\n"))
        self.assertFalse(backup.exists())
        r = self.cli("list", "--passphrase-fd", "99", terminal=False)
        self.assertEqual((r.status, r.err),
                         (1, "Cannot read passphrases from descriptor 99: Bad file descriptor\n"))
        r = self.cli("list", terminal=False)
        self.assertEqual((r.status, r.err),
                         (1, "No terminal to ask for the passphrase. Use --passphrase-fd N.\n"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
