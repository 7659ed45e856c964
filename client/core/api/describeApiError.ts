import { t } from "../../ui/i18n";
import { HostCommandError } from "../host/bridge";
import { isObject } from "../records/read";
import { ApiError } from "./http";

/**
 * A failed call as a message for the user: a host wrapper's fixed text as it
 * stands (the storage texts of an upload), the service's code when we have a
 * text for it, else the network text when nothing answered, else the caller's
 * fallback.
 */
export function describeApiError(
  error: unknown,
  fallbackKey = "errors.common.unexpected",
  values?: Record<string, string | number>,
): string {
  if (error instanceof HostCommandError && error.message.trim() !== "") return error.message;
  const answered = error instanceof ApiError && error.status !== null;
  if (answered && isObject(error.body) && typeof error.body.code === "string") {
    const key = `errors.api.${error.body.code}`;
    const filled = t(key, metadataValues(error.body.metadata));
    if (filled !== key) return filled;
  }
  if (!answered && (error instanceof ApiError || error instanceof TypeError)) return t("errors.common.network");
  return t(fallbackKey, values);
}

function metadataValues(metadata: unknown): Record<string, string | number> {
  if (!isObject(metadata)) return {};
  const out: Record<string, string | number> = {};
  for (const [k, v] of Object.entries(metadata)) out[k] = typeof v === "number" ? v : String(v);
  return out;
}
