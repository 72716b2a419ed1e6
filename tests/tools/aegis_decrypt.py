#!/usr/bin/python3
"""Opens an encrypted Aegis vault by its public description alone (Aegis, docs/vault.md):
the first password slot's scrypt key unwraps the master key (AES-256-GCM), which opens the
database (AES-256-GCM). Prints the database's JSON; exit status 1 when it does not open.

    aegis_decrypt.py VAULT.json < password     (the password is the first line of input)

Needs python3-cryptography from Debian.
"""
import base64
import json
import sys

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.scrypt import Scrypt


def open_vault(vault, password):
    if vault["version"] != 1:
        raise ValueError("vault version %r" % vault["version"])
    header = vault["header"]
    for slot in header["slots"]:
        if slot["type"] != 1:
            continue
        kdf = Scrypt(salt=bytes.fromhex(slot["salt"]), length=32,
                     n=slot["n"], r=slot["r"], p=slot["p"])
        wrapper = kdf.derive(password.encode("utf-8"))
        params = slot["key_params"]
        try:
            master = AESGCM(wrapper).decrypt(
                bytes.fromhex(params["nonce"]),
                bytes.fromhex(slot["key"]) + bytes.fromhex(params["tag"]), None)
        except InvalidTag:
            continue
        params = header["params"]
        content = AESGCM(master).decrypt(
            bytes.fromhex(params["nonce"]),
            base64.b64decode(vault["db"], validate=True) + bytes.fromhex(params["tag"]), None)
        return json.loads(content.decode("utf-8"))
    raise ValueError("no password slot opens with this password")


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        vault = json.load(f)
    password = sys.stdin.readline().rstrip("\n")
    try:
        db = open_vault(vault, password)
    except (ValueError, KeyError, InvalidTag) as e:
        print("does not open: %s" % e, file=sys.stderr)
        return 1
    json.dump(db, sys.stdout, ensure_ascii=False, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
