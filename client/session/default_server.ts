// The service the sign-in form offers when none was chosen: a build setting
// (VITE_DEFAULT_SERVER), the local stand-in unless the build names another.
export const kDefaultServer: string =
  (import.meta.env["VITE_DEFAULT_SERVER"] as string | undefined) ?? "http://127.0.0.1:8790";
