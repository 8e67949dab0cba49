// Sign-up, log-in and continue against the real stand-in service.
import { afterAll, beforeAll, expect, test } from "vitest";
import { ServiceClient } from "../service";
import { startService, type RunningService } from "../test/service_process";
import { continueSession, submitSignIn } from "./sign_in_flow";

let service: RunningService;
beforeAll(async () => {
  service = await startService();
}, 20_000);
afterAll(() => service?.stop());

test("sign up, log in, continue, and a 401 after log-out", async () => {
  const email = `Form${Date.now()}@Example.com`;
  const form = { email: ` ${email} `, password: "long enough", server: ` ${service.baseUrl}/ ` };
  const up = await submitSignIn({ ...form, mode: "signup" }, "X11");
  expect(up).toMatchObject({ ok: true, session: { apiUrl: `${service.baseUrl}/`, email: email.toLowerCase() } });

  const wrong = await submitSignIn({ ...form, password: "wrong password", mode: "login" }, "X11");
  expect(wrong.ok).toBe(false);

  const login = await submitSignIn({ ...form, mode: "login" }, "X11");
  if (!login.ok) throw new Error(login.error);
  const client = new ServiceClient(login.session);
  expect(await continueSession({ ...login.session, email: "stale@x.y" }, () => client.me())).toEqual({
    kind: "main",
    session: login.session,
  });
  await client.logout();
  expect(await continueSession(login.session, () => client.me())).toEqual({ kind: "expired" });

  const unreachable = await submitSignIn({ ...form, server: "http://127.0.0.1:9", mode: "login" }, "X11");
  expect(unreachable).toEqual({ ok: false, error: "Server unreachable" });
}, 30_000);
