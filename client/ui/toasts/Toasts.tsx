import { useStore } from "../use_store";
import { toasts as defaultStore, type ToastStore } from "./toast_store";
import "./toasts.css";

export function Toasts({ store = defaultStore }: { readonly store?: ToastStore }) {
  const toast = useStore(store);
  if (!toast) return null;
  return (
    <div class="toast" role="status" key={toast.id}>
      <span class="toast-text">{toast.text}</span>
      {toast.action && (
        <button
          type="button"
          class="toast-action"
          onClick={() => {
            toast.action?.run();
            store.dismiss(toast.id);
          }}
        >
          {toast.action.label}
        </button>
      )}
    </div>
  );
}
