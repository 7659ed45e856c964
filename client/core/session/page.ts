/**
 * Whole-page reload, the last step of forced sign-outs: it resets every store
 * at once. Kept as a replaceable function so tests can observe it.
 */
export const page = {
  reload(): void {
    window.location.reload();
  },
};
