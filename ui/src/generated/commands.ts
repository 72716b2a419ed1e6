// Made by ui/facts/command_list.cpp from the host's command list
// (src/lib/commands/commands.def); do not edit. Every build bundles a fresh copy; the
// test ui_commands fails when this one is stale (it says how to refresh it).

/** Every command the host answers. */
export const COMMANDS = [
  'norvo_window',
  'auth_start',
  'auth_store_path',
  'auth_submit',
  'auth_cancel',
  'auth_dispatch',
  'auth_view',
  'auth_idle',
  'auth_lock',
  'auth_codes',
  'auth_copy',
  'auth_entry_secret',
  'auth_save_entry',
  'auth_link_entry',
  'auth_transfer_qr',
  'auth_transfer_batch',
  'auth_qr_image',
  'auth_screen_qr',
  'auth_paste_qr',
  'auth_import_preview',
  'auth_import_decrypt',
  'auth_import',
  'auth_import_file',
  'auth_backup',
  'auth_restore',
  'auth_change_passphrase',
  'auth_export',
  'auth_export_encrypted',
  'auth_clock',
] as const;

/** The commands whose arguments may hold a passphrase or a setup key. */
export const SECRET_ARGS = [
  'auth_submit',
  'auth_save_entry',
  'auth_link_entry',
  'auth_import_preview',
  'auth_import_decrypt',
  'auth_backup',
  'auth_restore',
  'auth_change_passphrase',
  'auth_export_encrypted',
] as const;
