// @vitest-environment node
import madge from "madge";
import { fileURLToPath } from "node:url";
import { expect, it } from "vitest";

// The core's modules depend one way: the REST client on nothing of the
// session, the session on nothing of the hub, the hub on none of its event
// handlers (app/install.ts joins them). A cycle here is how a refresh once
// came to wait on itself.
it("client/core has no import cycle", async () => {
  const root = fileURLToPath(new URL(".", import.meta.url));
  const graph = await madge(root, { fileExtensions: ["ts", "tsx"], excludeRegExp: [/\.test\.tsx?$/, /node_modules/] });
  expect(graph.circular()).toEqual([]);
}, 60_000);
