// A loopback proxy in front of the real service for tests: it forwards every
// request unchanged, logs it, and lets a test answer some itself (a storage
// failure) or rewrite an API answer (a grant the service would never give).
import { createServer, request, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export interface ProxiedRequest {
  readonly method: string;
  readonly path: string;
}

export interface StorageProxy {
  readonly origin: string;
  /** Every request seen, in arrival order. */
  readonly log: ProxiedRequest[];
  /** Where requests go; set once the service runs. */
  target: string;
  /** A status to answer instead of forwarding, or undefined to forward. */
  inject: (req: ProxiedRequest) => number | undefined;
  /** Rewrites the JSON answer of one API path. */
  rewrite: (path: string, answer: unknown) => unknown;
  close(): Promise<void>;
}

export async function startStorageProxy(): Promise<StorageProxy> {
  const server = createServer((req: IncomingMessage, res: ServerResponse) => {
    const seen = { method: req.method ?? "GET", path: req.url ?? "/" };
    proxy.log.push(seen);
    const injected = proxy.inject(seen);
    if (injected !== undefined) {
      req.resume();
      req.on("end", () => res.writeHead(injected, { "content-length": "0" }).end());
      return;
    }
    const upstream = request(
      `${proxy.target}${seen.path}`,
      // Answers stay uncompressed so that JSON ones can be rewritten.
      { method: seen.method, headers: { ...req.headers, "accept-encoding": "identity" } },
      (answer) => {
        const pathOnly = seen.path.split("?")[0] ?? "";
        const type = answer.headers["content-type"] ?? "";
        if (!type.includes("json")) {
          res.writeHead(answer.statusCode ?? 502, answer.headers);
          answer.pipe(res);
          return;
        }
        const parts: Buffer[] = [];
        answer.on("data", (b: Buffer) => parts.push(b));
        answer.on("end", () => {
          const text = Buffer.concat(parts).toString("utf8");
          const body = text ? JSON.stringify(proxy.rewrite(pathOnly, JSON.parse(text))) : "";
          const headers = { ...answer.headers, "content-length": String(Buffer.byteLength(body)) };
          res.writeHead(answer.statusCode ?? 502, headers).end(body);
        });
      },
    );
    upstream.on("error", () => res.destroy());
    req.pipe(upstream);
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;
  const proxy: StorageProxy = {
    origin: `http://127.0.0.1:${port}`,
    log: [],
    target: "",
    inject: () => undefined,
    rewrite: (_, answer) => answer,
    close: () =>
      new Promise((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
  return proxy;
}
