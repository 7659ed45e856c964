/**
 * Fixed failure texts of the host wrappers. They are shown as they stand in
 * every language, the same texts the host itself answers with.
 */
export const HOST_TEXTS = {
  storageConnection: "Dosya depolama servisine güvenli bağlantı kurulamadı.",
  storageNotReady: "Dosya depolama alanı hazır değil.",
  fileTooLarge: "Dosya boyutu izin verilen sınırı aşıyor.",
  uploadFailed: (status: number) => `Dosya yüklenemedi (${status}).`,
  linkSchemeRefused: "Yalnızca http veya https bağlantıları açılabilir.",
  updaterDesktopOnly: "Updater yalnızca masaüstü uygulamasında çalışır.",
  autostartDesktopOnly: "Autostart is only available in the desktop runtime.",
} as const;
