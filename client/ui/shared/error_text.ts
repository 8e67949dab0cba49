/** An error as the user sees it: its message when it has one, else its text. */
export function errorText(error: unknown): string {
  if (error instanceof Error && error.message !== "") return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    const message = (error as { message: string }).message;
    if (message !== "") return message;
  }
  return String(error);
}
