// The engine's default for a dropped link or file is to navigate to it,
// which would replace the app. Every drag is cancelled at the document;
// only drags that carry files show a drop effect, and only where files are
// wanted.

export interface DropHandlers {
  /** Whether files are being dragged over the window. */
  onDragging?(dragging: boolean): void;
  onFiles?(files: readonly File[]): void;
}

function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes("Files");
}

export function guardDrops(doc: Document, handlers: DropHandlers = {}): () => void {
  const acceptsFiles = handlers.onFiles !== undefined;
  const over = (event: DragEvent) => {
    event.preventDefault();
    const files = acceptsFiles && carriesFiles(event);
    if (event.dataTransfer) event.dataTransfer.dropEffect = files ? "copy" : "none";
    if (files) handlers.onDragging?.(true);
  };
  const leave = (event: DragEvent) => {
    // A leave that enters another element of the window is not a leave.
    if (event.relatedTarget === null) handlers.onDragging?.(false);
  };
  const drop = (event: DragEvent) => {
    event.preventDefault();
    handlers.onDragging?.(false);
    const files = Array.from(event.dataTransfer?.files ?? []);
    if (acceptsFiles && files.length > 0) handlers.onFiles?.(files);
  };
  doc.addEventListener("dragenter", over);
  doc.addEventListener("dragover", over);
  doc.addEventListener("dragleave", leave);
  doc.addEventListener("drop", drop);
  return () => {
    doc.removeEventListener("dragenter", over);
    doc.removeEventListener("dragover", over);
    doc.removeEventListener("dragleave", leave);
    doc.removeEventListener("drop", drop);
  };
}
