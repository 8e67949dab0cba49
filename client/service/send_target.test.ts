import { expect, it } from "vitest";
import { parseSendTarget, type SendTarget } from "./send_target";

it.each<[SendTarget, object]>([
  ["all", { target: "all" }],
  ["desktop", { target: "desktop" }],
  ["mobile", { target: "mobile" }],
  ["team:8d0c4b62-1f3e-4a9b-9e7d-6c5b4a392817", { target: "all", teamId: "8d0c4b62-1f3e-4a9b-9e7d-6c5b4a392817" }],
  ["team:", { target: "all", teamId: "" }],
])("parseSendTarget(%s)", (sendTarget, expected) => {
  // Strict: a non-team target must not carry a `teamId` member at all.
  expect(parseSendTarget(sendTarget)).toStrictEqual(expected);
});
