import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type RunningService } from "./service_process";

describe("the real service fixture", () => {
  let service: RunningService;
  beforeAll(async () => {
    service = await startService();
  }, 20_000);
  afterAll(() => service?.stop());

  it("answers the API and the admin commands on the same data", async () => {
    const signup = await fetch(`${service.baseUrl}/api/auth/signup`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ email: "fixture@example.com", password: "correct horse battery", deviceType: "desktop" }),
    });
    expect(signup.status).toBe(201);
    const id = await service.admin("seed-plain", "fixture@example.com", "hello");
    expect(id).toMatch(/^[0-9a-f-]{36}$/);
  });
});
