import { useToastStore, type ToastKind } from "../../../core/toast/toastStore";

const ICON: Record<ToastKind, string> = { success: "OK", error: "!", info: "i" };

/** Bottom-right stack; a click removes a toast at once. */
export function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  const dismiss = useToastStore((s) => s.dismiss);
  return (
    <div className="toast-stack" aria-live="polite" aria-atomic="false">
      {toasts.map((toast) => (
        <button key={toast.id} type="button" className={`toast-card is-${toast.kind}`} onClick={() => dismiss(toast.id)}>
          <span className="toast-icon" aria-hidden="true">
            {ICON[toast.kind]}
          </span>
          <span className="toast-message">{toast.message}</span>
        </button>
      ))}
    </div>
  );
}
