export { Toasts } from "./Toasts";
export { kToastMs, kToastWithActionMs, toasts, ToastStore, type Toast, type ToastAction } from "./toast_store";
