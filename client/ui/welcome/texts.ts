// The welcome screen's texts, in one place.
export const kWelcomeLines = ["vemtra", "// your clipboard, on every device."] as const;
export const kWelcomeTexts = {
  signedInAs: "signed in as",
  thisDevice: "this device",
  notYou: "not you? sign out",
  continue: "Continue",
  checking: "Checking…",
  logIn: "Log in",
  signUp: "Sign up",
} as const;
