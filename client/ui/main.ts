// The Client's entry: one bundle serves both windows, and the window label
// given by the host decides which screen this document becomes.
const app = document.getElementById("app");
if (app) app.textContent = "vemtra";
