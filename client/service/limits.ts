// Bounds the service puts on request bodies, for every piece of the Client
// that builds one. Text lengths count UTF-16 code units.

export const kLimits = Object.freeze({
  /** Longest e-mail address of the sign-in bodies. */
  emailMax: 254,
  /** Shortest password at sign-up. */
  signupPasswordMin: 8,
  /** Shortest password at log-in. */
  loginPasswordMin: 1,
  passwordMax: 200,
  deviceLabelMax: 100,
  /** Longest envelope text of a clip (creation and migration bodies). */
  clipEnvelopeMax: 600_000,
  /** Longest file-metadata envelope of the upload completion body. */
  fileMetaEnvelopeMax: 8_000,
  /** Largest file, 10 GiB. */
  fileSizeMax: 10_737_418_240,
  /** Longest text typed into the composer. */
  composerTextMax: 100_000,
  /** Part numbers one upload-parts request may ask for. */
  partNumbersPerRequestMax: 100,
  /** Entries of one create-team-key, add-shares and migrate body. */
  teamKeySharesMax: 200,
  teamSharesMax: 500,
  migrateItemsMax: 100,
  /** The Client always asks for this many clips. */
  clipListLimit: 100,
  /** Most records of one page of the change feed (the service's default and largest). */
  changePageMax: 200,
});
