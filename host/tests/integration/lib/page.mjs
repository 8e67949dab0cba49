// Driving the Client's screens through WebDriver: elements by CSS selector,
// clicks, typing and keys.
import { waitFor } from "./desktop.mjs";

const kElement = "element-6066-11e4-a52e-4f735466cecf";

export const Keys = { Enter: "\uE007", Escape: "\uE00C", Control: "\uE009", Space: "\uE00D", Delete: "\uE017" };

export class Page {
  constructor(session) {
    this.session = session;
  }

  /** The element matching `css` once it exists. */
  async find(css, ms = 10_000) {
    return waitFor(async () => {
      try {
        const found = await this.session.request("POST", "/element", { using: "css selector", value: css });
        return found[kElement];
      } catch {
        return null;
      }
    }, css, ms, 100);
  }

  async click(css) {
    const id = await this.find(css);
    await this.session.request("POST", `/element/${id}/click`, {});
  }

  async type(css, text) {
    const id = await this.find(css);
    await this.session.request("POST", `/element/${id}/clear`, {});
    await this.session.request("POST", `/element/${id}/value`, { text });
  }

  /**
   * Replaces the focused field's text by typing over a select-all, as a user
   * does (a WebDriver clear would blur the field first).
   */
  async typeOver(css, text) {
    await this.find(css);
    const keys = [...text].flatMap((value) => [
      { type: "keyDown", value },
      { type: "keyUp", value },
    ]);
    const selectAll = [
      { type: "keyDown", value: "\uE009" },
      { type: "keyDown", value: "a" },
      { type: "keyUp", value: "a" },
      { type: "keyUp", value: "\uE009" },
    ];
    await this.session.request("POST", "/actions", {
      actions: [{ type: "key", id: "keyboard", actions: [...selectAll, ...keys] }],
    });
    await this.session.request("DELETE", "/actions");
  }

  /** Presses keys where the focus is. */
  async press(...keys) {
    const actions = keys.flatMap((value) => [
      { type: "keyDown", value },
      { type: "keyUp", value },
    ]);
    await this.session.request("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.session.request("DELETE", "/actions");
  }

  /** Presses `keys` together (a modifier first), releasing them in reverse. */
  async chord(...keys) {
    const actions = [
      ...keys.map((value) => ({ type: "keyDown", value })),
      ...keys.toReversed().map((value) => ({ type: "keyUp", value })),
    ];
    await this.session.request("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.session.request("DELETE", "/actions");
  }

  /** The text of `css`, or null when there is no such element. */
  text(css) {
    return this.session.execute((selector) => document.querySelector(selector)?.textContent ?? null, css);
  }

  async waitText(css, expected, ms = 10_000) {
    let text = null;
    try {
      return await waitFor(async () => {
        text = await this.text(css);
        return (typeof expected === "string" ? text === expected : expected.test(text ?? "")) ? text : null;
      }, `${css} to read ${expected}`, ms, 100);
    } catch (error) {
      throw new Error(`${error.message} (it reads ${JSON.stringify(text)})`);
    }
  }

  /** Clicks the button whose text starts with `label`. */
  async clickButton(label, ms = 10_000) {
    await waitFor(
      () =>
        this.session.execute((wanted) => {
          const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith(wanted));
          button?.click();
          return Boolean(button);
        }, label),
      `the button ${label}`,
      ms,
      100,
    );
  }
}
