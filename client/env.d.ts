/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The chat service's API origin, without a trailing slash. */
  readonly VITE_API_ORIGIN?: string;
  /** The service's public web site origin, used for shareable invite links. */
  readonly VITE_SITE_ORIGIN?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
