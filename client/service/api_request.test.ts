import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { ApiError } from "./api_error";
import { apiRequest, kAnswerMax, kAnswerTooLargeMessage, type FetchFn } from "./api_request";
import { AuthClient } from "./auth_client";
import { ServiceClient } from "./service_client";
import { type RunningService, startService } from "../test/service_process";

interface Seen {
  readonly method: string;
  readonly url: string;
  readonly headers: IncomingMessage["headers"];
  readonly body: string;
}

type Reply = (res: ServerResponse) => void;

const json =
  (status: number, value: unknown): Reply =>
  (res) => {
    res.writeHead(status, { "Content-Type": "application/json" }).end(JSON.stringify(value));
  };
const raw =
  (status: number, body: string, type = "text/html"): Reply =>
  (res) => {
    res.writeHead(status, { "Content-Type": type }).end(body);
  };

let server: Server;
let base: string;
let seen: Seen[] = [];
let reply: Reply = json(200, { ok: true });

beforeAll(async () => {
  server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (chunk: Buffer) => chunks.push(chunk));
    req.on("end", () => {
      seen.push({
        method: req.method ?? "",
        url: req.url ?? "",
        headers: req.headers,
        body: Buffer.concat(chunks).toString("utf8"),
      });
      reply(res);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(async () => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
});

afterEach(() => {
  seen = [];
  reply = json(200, { ok: true });
});

function only(): Seen {
  expect(seen).toHaveLength(1);
  return seen[0]!;
}

async function apiErrorOf(promise: Promise<unknown>): Promise<ApiError> {
  const error: unknown = await promise.then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ApiError);
  return error as ApiError;
}

const id = "3f2b8a4e-9c1d-4e7a-b5f0-0a1b2c3d4e5f";
const team = "8d0c4b62-1f3e-4a9b-9e7d-6c5b4a392817";

// Every operation, with the request it must make. `body` undefined means the
// request must carry no body (and so no Content-Type).
type Operation = [
  name: string,
  call: (client: ServiceClient, auth: AuthClient) => Promise<unknown>,
  method: string,
  path: string,
  body?: unknown,
];

const signIn = { email: "a@b.co", password: "password1", deviceType: "desktop" } as const;
const shares = [{ userId: id, sealed: "s1.x" }];

const kOperations: Operation[] = [
  ["signup", (_, a) => a.signup(signIn), "POST", "/api/auth/signup", signIn],
  ["login", (_, a) => a.login(signIn), "POST", "/api/auth/login", signIn],
  ["me", (c) => c.me(), "GET", "/api/auth/me"],
  ["webLink", (c) => c.webLink("/#download"), "POST", "/api/auth/web-link", { next: "/#download" }],
  ["logout", (c) => c.logout(), "POST", "/api/auth/logout"],
  ["list", (c) => c.list(), "GET", "/api/clips?limit=100"],
  ["changes", (c) => c.changes(42), "GET", "/api/clips/changes?since=42"],
  [
    "create",
    (c) => c.create({ content: "e2.x", encrypted: true, contentHash: "h1:y", deviceSource: "desktop" }),
    "POST",
    "/api/clips",
    { content: "e2.x", encrypted: true, contentHash: "h1:y", deviceSource: "desktop" },
  ],
  ["setPinned", (c) => c.setPinned(id, true), "PATCH", `/api/clips/${id}`, { isPinned: true }],
  ["remove", (c) => c.remove(id), "DELETE", `/api/clips/${id}`],
  [
    "requestUpload",
    (c) => c.requestUpload({ name: "encrypted", size: 10, mime: "application/octet-stream" }),
    "POST",
    "/api/clips/uploads",
    { name: "encrypted", size: 10, mime: "application/octet-stream" },
  ],
  [
    "uploadParts",
    (c) => c.uploadParts({ key: "k", uploadId: "u", size: 9, partNumbers: [1, 2] }),
    "POST",
    "/api/clips/uploads/parts",
    { key: "k", uploadId: "u", size: 9, partNumbers: [1, 2] },
  ],
  ["abortUpload", (c) => c.abortUpload("k", "u"), "POST", "/api/clips/uploads/abort", { key: "k", uploadId: "u" }],
  [
    "completeUpload",
    (c) => c.completeUpload({ key: "k", encryptedMeta: "e2.m", name: "encrypted", deviceSource: "desktop" }),
    "POST",
    "/api/clips/files",
    { key: "k", encryptedMeta: "e2.m", name: "encrypted", deviceSource: "desktop" },
  ],
  ["fileUrl", (c) => c.fileUrl(id, "inline"), "GET", `/api/clips/${id}/file?disposition=inline`],
  [
    "e2ee.registerKey",
    (c) => c.e2ee.registerKey({ keyId: "ab", publicKey: "p.q", replace: false }),
    "PUT",
    "/api/e2ee/key",
    { keyId: "ab", publicKey: "p.q", replace: false },
  ],
  [
    "e2ee.startPairing",
    (c) => c.e2ee.startPairing({ publicKey: "p.q", commit: "cc" }),
    "POST",
    "/api/e2ee/pairings",
    { publicKey: "p.q", commit: "cc" },
  ],
  ["e2ee.getPairing", (c) => c.e2ee.getPairing(id), "GET", `/api/e2ee/pairings/${id}`],
  [
    "e2ee.claimPairing",
    (c) => c.e2ee.claimPairing(id, { approverPublic: "a", approverNonce: "n" }),
    "POST",
    `/api/e2ee/pairings/${id}/claim`,
    { approverPublic: "a", approverNonce: "n" },
  ],
  [
    "e2ee.revealPairing",
    (c) => c.e2ee.revealPairing(id, "n"),
    "POST",
    `/api/e2ee/pairings/${id}/reveal`,
    { nonce: "n" },
  ],
  [
    "e2ee.approvePairing",
    (c) => c.e2ee.approvePairing(id, "s1.z"),
    "POST",
    `/api/e2ee/pairings/${id}/approve`,
    { sealed: "s1.z" },
  ],
  ["e2ee.cancelPairing", (c) => c.e2ee.cancelPairing(id), "DELETE", `/api/e2ee/pairings/${id}`],
  ["e2ee.teamKeys", (c) => c.e2ee.teamKeys(), "GET", "/api/e2ee/teams"],
  [
    "e2ee.createTeamKey",
    (c) => c.e2ee.createTeamKey(team, { keyId: "k2", previousKeyId: null, shares }),
    "POST",
    `/api/e2ee/teams/${team}/keys`,
    { keyId: "k2", previousKeyId: null, shares },
  ],
  [
    "e2ee.addTeamShares",
    (c) => c.e2ee.addTeamShares(team, { shares: [{ ...shares[0]!, keyId: "k2" }] }),
    "POST",
    `/api/e2ee/teams/${team}/shares`,
    { shares: [{ ...shares[0]!, keyId: "k2" }] },
  ],
  ["e2ee.plaintextClips", (c) => c.e2ee.plaintextClips(), "GET", "/api/e2ee/plaintext"],
  [
    "e2ee.migrateClips",
    (c) => c.e2ee.migrateClips({ items: [{ id, content: "e2.c", contentHash: "h1:d" }] }),
    "POST",
    "/api/e2ee/migrate",
    { items: [{ id, content: "e2.c", contentHash: "h1:d" }] },
  ],
];

const kAuthOperations = new Set(["signup", "login"]);

describe("every operation", () => {
  it.each(kOperations)("%s sends its method, path, headers and body", async (name, call, method, path, body) => {
    await call(new ServiceClient({ apiUrl: base, token: "tok-1" }), new AuthClient(base));
    const request = only();
    expect([request.method, request.url]).toEqual([method, path]);
    if (kAuthOperations.has(name)) {
      expect(request.headers.authorization).toBeUndefined();
    } else {
      expect(request.headers.authorization).toBe("Bearer tok-1");
    }
    if (body === undefined) {
      expect(request.headers["content-type"]).toBeUndefined();
      expect(request.body).toBe("");
    } else {
      expect(request.headers["content-type"]).toBe("application/json");
      expect(JSON.parse(request.body)).toEqual(body);
    }
  });

  it.each(kOperations)("%s raises Server unreachable when the connection is refused", async (_, call) => {
    const closed = createServer();
    await new Promise<void>((resolve) => closed.listen(0, "127.0.0.1", resolve));
    const deadBase = `http://127.0.0.1:${(closed.address() as AddressInfo).port}/`;
    await new Promise((resolve) => closed.close(resolve));

    const error = await apiErrorOf(call(new ServiceClient({ apiUrl: deadBase, token: "t" }), new AuthClient(deadBase)));
    expect([error.message, error.status, error.code]).toEqual(["Server unreachable", 0, "network"]);
  });
});

// The same table against the real service binary: a path or method the
// client builds and the service has no route for would pass the table above
// and fail here, where the service answers it with its generic 404.
describe("every operation against the real service", () => {
  let service: RunningService | undefined;
  let token = "";
  beforeAll(async () => {
    service = await startService();
    const auth = new AuthClient(service.baseUrl);
    token = (await auth.signup({ ...signIn, email: "routes@example.com" }))?.token ?? "";
    expect(token).not.toBe("");
  }, 30_000);
  afterAll(async () => {
    await service?.stop();
  });

  it.each(kOperations)("%s reaches a route the service has", async (_, call) => {
    const base = service!.baseUrl;
    const outcome = await call(new ServiceClient({ apiUrl: base, token }), new AuthClient(base)).then(
      () => null,
      (e: unknown) => e,
    );
    if (outcome === null) return;
    expect(outcome).toBeInstanceOf(ApiError);
    const { status, message } = outcome as ApiError;
    expect({ status, message }).not.toEqual({ status: 404, message: "Not found" });
  });
});

describe("apiRequest", () => {
  it.each([
    ["no slash", ""],
    ["one slash", "/"],
    ["several slashes", "///"],
  ])("joins a base URL with %s to exactly one slash before api", async (_, tail) => {
    await apiRequest(base + tail, undefined, "/api/auth/me", "GET");
    await apiRequest(`${base}/prefix${tail}`, undefined, "/api/auth/me", "GET");
    expect(seen.map((s) => s.url)).toEqual(["/api/auth/me", "/prefix/api/auth/me"]);
  });

  it("leaves out members without a value and keeps explicit nulls", async () => {
    await apiRequest(base, "t", "/api/clips", "POST", { teamId: undefined, previousKeyId: null, n: 1 });
    expect(only().body).toBe('{"previousKeyId":null,"n":1}');
  });

  it("sends no Authorization header for an empty token", async () => {
    await apiRequest(base, "", "/api/auth/me", "GET");
    expect(only().headers.authorization).toBeUndefined();
  });

  it("keeps a path parameter inside its own segment", async () => {
    const client = new ServiceClient({ apiUrl: base, token: "t" });
    await client.remove("../auth/logout");
    await client.e2ee.getPairing("a/b?c#d");
    expect(seen.map((s) => s.url)).toEqual(["/api/clips/..%2Fauth%2Flogout", "/api/e2ee/pairings/a%2Fb%3Fc%23d"]);
  });

  it.each([
    ["a JSON object", json(200, { clip: { id } }), { clip: { id } }],
    ["204 to an operation that returns a record", (res: ServerResponse) => res.writeHead(204).end(), undefined],
    ["an empty body", raw(200, "", "application/json"), undefined],
    ["a body that is not JSON", raw(200, "<html>ok</html>"), undefined],
    ["a JSON null", raw(200, "null", "application/json"), null],
  ])("resolves %s", async (_, answer, expected) => {
    reply = answer;
    expect(await new ServiceClient({ apiUrl: base, token: "t" }).me()).toEqual(expected);
  });

  it.each([
    [
      "message and code",
      json(409, { error: { message: "Key exists", code: "conflict" } }),
      "Key exists",
      409,
      "conflict",
    ],
    ["message only", json(401, { error: { message: "Wrong password" } }), "Wrong password", 401, "http_error"],
    ["code only", json(403, { error: { code: "banned" } }), "HTTP 403", 403, "banned"],
    ["empty message and code", json(400, { error: { message: "", code: "" } }), "HTTP 400", 400, "http_error"],
    ["an error that is a string", json(400, { error: "bad" }), "HTTP 400", 400, "http_error"],
    ["fields of the wrong type", json(422, { error: { message: 7, code: true } }), "HTTP 422", 422, "http_error"],
    ["an HTML page from a proxy", raw(502, "<html><h1>Bad Gateway</h1></html>"), "HTTP 502", 502, "http_error"],
    ["no body", raw(500, ""), "HTTP 500", 500, "http_error"],
    ["a 3xx status", raw(304, ""), "HTTP 304", 304, "http_error"],
  ])("raises an ApiError for an error answer with %s", async (_, answer, message, status, code) => {
    reply = answer;
    const error = await apiErrorOf(new ServiceClient({ apiUrl: base, token: "t" }).list());
    expect([error.message, error.status, error.code]).toEqual([message, status, code]);
  });

  it("raises Server unreachable when a success answer is cut off", async () => {
    reply = (res) => {
      res.writeHead(200, { "Content-Type": "application/json", "Content-Length": "100" });
      res.write('{"clips":[');
      setTimeout(() => res.destroy(), 20);
    };
    const error = await apiErrorOf(new ServiceClient({ apiUrl: base, token: "t" }).list());
    expect([error.message, error.status, error.code]).toEqual(["Server unreachable", 0, "network"]);
  });

  describe("reads answers under a byte cap", () => {
    // Writes `chunk` until the client lets go: an answer with no end.
    const endless =
      (status: number, headers: Record<string, string> = {}): Reply =>
      (res) => {
        res.writeHead(status, { "Content-Type": "application/json", ...headers });
        const chunk = Buffer.alloc(64 * 1024, 0x20);
        const more = () => {
          while (!res.destroyed && res.write(chunk));
          if (!res.destroyed) res.once("drain", more);
        };
        res.on("close", () => res.destroy());
        more();
      };
    const tooLarge = [kAnswerTooLargeMessage, 200, "http_error"];

    it.each([
      ["an endless success", endless(200), tooLarge],
      [
        "a success that declares more than the cap",
        endless(200, { "Content-Length": String(kAnswerMax + 1) }),
        tooLarge,
      ],
      ["an endless error page", endless(502), ["HTTP 502", 502, "http_error"]],
    ])("refuses %s without reading it all", { timeout: 20_000 }, async (_, answer, expected) => {
      reply = answer;
      const error = await apiErrorOf(new ServiceClient({ apiUrl: base, token: "t" }).me());
      expect([error.message, error.status, error.code]).toEqual(expected);
    });

    it("takes a page of clips larger than the cap of other answers", { timeout: 20_000 }, async () => {
      const changes = Array.from({ length: 12 }, (_, n) => ({ id: String(n), content: "e2.".padEnd(500_000, "A") }));
      reply = json(200, { changes, rev: 1, hasMore: false, pairings: [] });
      const client = new ServiceClient({ apiUrl: base, token: "t" });
      expect((await client.changes(0))?.changes).toHaveLength(12);
      expect(kAnswerMax).toBeLessThan(12 * 500_000);
      // The same bytes as another operation's answer are refused.
      expect((await apiErrorOf(client.me())).message).toBe(kAnswerTooLargeMessage);
    });
  });

  it("uses an injected fetch and turns anything it throws into Server unreachable", async () => {
    const calls: string[] = [];
    const recording: FetchFn = (url, init) => {
      calls.push(`${init.method} ${url}`);
      return Promise.resolve(new Response('{"url":"u"}', { status: 200 }));
    };
    expect(await new ServiceClient({ apiUrl: "https://svc.test/", token: "t" }, recording).webLink("/")).toEqual({
      url: "u",
    });
    expect(calls).toEqual(["POST https://svc.test/api/auth/web-link"]);

    const throwing: FetchFn = () => Promise.reject(new TypeError("Failed to parse URL"));
    const error = await apiErrorOf(new AuthClient("not a url", throwing).login(signIn));
    expect([error.message, error.status, error.code]).toEqual(["Server unreachable", 0, "network"]);
  });
});
