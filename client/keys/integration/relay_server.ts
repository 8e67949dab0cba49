// A loopback HTTP relay between the engines and the real service, through
// which a test plays a service that does what it likes with every answer.
import { createServer, type IncomingHttpHeaders, type Server } from "node:http";
import type { AddressInfo } from "node:net";

export interface Exchange {
  readonly method: string;
  readonly path: string;
  /** The request's JSON body; undefined without one. */
  readonly body: unknown;
}

export interface Answer {
  readonly status: number;
  readonly body: string;
}

/** Decides the answer to one request; `forward` passes it on unchanged and answers what the service said. */
export type RelayHandler = (exchange: Exchange, forward: () => Promise<Answer>) => Promise<Answer>;

export class RelayServer {
  readonly #server: Server;

  private constructor(upstream: string, handler: RelayHandler) {
    this.#server = createServer((request, response) => {
      const chunks: Buffer[] = [];
      request.on("data", (chunk: Buffer) => chunks.push(chunk));
      request.on("end", () => {
        const method = request.method ?? "GET";
        const path = request.url ?? "/";
        const raw = Buffer.concat(chunks);
        const exchange = {
          method,
          path,
          body: raw.length > 0 ? (JSON.parse(raw.toString("utf8")) as unknown) : undefined,
        };
        handler(exchange, () => forward(upstream, method, path, request.headers, raw)).then(
          ({ status, body }) => {
            response.writeHead(status, { "content-type": "application/json" });
            response.end(body);
          },
          (error: unknown) => {
            response.writeHead(502);
            response.end(String(error));
          },
        );
      });
    });
  }

  static async start(upstream: string, handler: RelayHandler): Promise<RelayServer> {
    const relay = new RelayServer(upstream, handler);
    await new Promise<void>((done) => relay.#server.listen(0, "127.0.0.1", done));
    return relay;
  }

  get url(): string {
    return `http://127.0.0.1:${(this.#server.address() as AddressInfo).port}`;
  }

  stop(): Promise<void> {
    this.#server.closeAllConnections();
    return new Promise((done) => this.#server.close(() => done()));
  }
}

async function forward(
  upstream: string,
  method: string,
  path: string,
  headers: IncomingHttpHeaders,
  body: Buffer,
): Promise<Answer> {
  const answer = await fetch(upstream + path, {
    method,
    headers: { authorization: String(headers["authorization"] ?? ""), "content-type": "application/json" },
    ...(body.length > 0 ? { body: new Uint8Array(body) } : {}),
  });
  return { status: answer.status, body: await answer.text() };
}
