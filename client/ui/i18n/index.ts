/**
 * Text lookup for the whole client. Every visible text goes through `t`, so
 * that stores and background work speak the same language as the screens.
 */
type Values = Record<string, string | number>;

const tr: Record<string, string> = {
  "errors.common.unexpected": "Beklenmeyen bir hata oluştu.",
  "errors.common.network": "Sunucuya ulaşılamadı. Baglantını kontrol edip tekrar dene.",
  "errors.api.messages.slowmode_rate_limited": "Yavaş mod aktif. {retryAfterSeconds} saniye sonra tekrar dene.",
};

function fill(text: string, values: Values | undefined): string {
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (_m, name: string) => {
    const value = values?.[name];
    return value === undefined ? "" : String(value);
  });
}

export function t(key: string, values?: Record<string, string | number>): string {
  const entry = tr[key];
  return entry === undefined ? key : fill(entry, values);
}
