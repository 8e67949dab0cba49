// Events from the host. The host delivers each one by calling
// window.__vemtraEvent(name, payloadJson) in the page's main frame; this
// module is that receiver and fans the parsed payload out to listeners.

type Handler = (payload: unknown) => void;

declare global {
  interface Window {
    __vemtraEvent?: (name: string, payloadJson: string) => void;
  }
}

export class EventHub {
  private readonly handlers = new Map<string, Set<Handler>>();

  /** Calls every listener of `name`; a payload that is not JSON is dropped. */
  deliver(name: string, payloadJson: string): void {
    const listeners = this.handlers.get(name);
    if (!listeners || listeners.size === 0) return;
    let payload: unknown;
    try {
      payload = JSON.parse(payloadJson);
    } catch {
      return;
    }
    for (const handler of [...listeners]) {
      try {
        handler(payload);
      } catch (error) {
        // One failing listener must not starve the others.
        console.error(error);
      }
    }
  }

  /** Adds a listener; the returned function removes it again. */
  listen<T>(name: string, handler: (payload: T) => void): () => void {
    let listeners = this.handlers.get(name);
    if (!listeners) {
      listeners = new Set();
      this.handlers.set(name, listeners);
    }
    const entry = handler as Handler;
    listeners.add(entry);
    return () => {
      listeners.delete(entry);
    };
  }
}

let hub: EventHub | undefined;

function pageHub(): EventHub {
  if (!hub) {
    const created = new EventHub();
    window.__vemtraEvent = (name, payloadJson) => created.deliver(name, payloadJson);
    hub = created;
  }
  return hub;
}

/**
 * Listens for a host event in this window (`clipboard-text` carries the new
 * clipboard text; `window-focus` carries whether this window gained focus).
 * Returns the function that stops listening.
 */
export function listen<T>(event: string, handler: (payload: T) => void): () => void {
  return pageHub().listen(event, handler);
}
