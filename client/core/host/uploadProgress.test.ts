// The browser upload with progress goes through XMLHttpRequest (jsdom's, which
// sends real requests) against a real local server.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { uploadToPresignedPost } from "./upload";

let server: Server;
let base = "";
const bodies: string[] = [];

beforeAll(async () => {
  server = createServer((request, response) => {
    // Listening to upload progress makes a cross-origin post preflighted; storage answers it as CORS allows.
    if (request.method === "OPTIONS") {
      response.writeHead(204, { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Methods": "POST" }).end();
      return;
    }
    const chunks: Buffer[] = [];
    request.on("data", (c: Buffer) => chunks.push(c));
    request.on("end", () => {
      bodies.push(Buffer.concat(chunks).toString("latin1"));
      const status = Number(new URL(request.url ?? "/", "http://x").searchParams.get("status") ?? "204");
      // The page's origin differs from storage's, as it does in the app.
      response.writeHead(status, { "Access-Control-Allow-Origin": "*" }).end();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}/bucket`;
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

describe("browser upload with progress", () => {
  it("sends the form with the file last and ends at the whole file", async () => {
    const seen: number[] = [];
    const file = new File([new Uint8Array(200_000).fill(65)], "big.bin");
    await uploadToPresignedPost({ uploadUrl: base, fields: { key: "k1" } }, file, (f) => seen.push(f));
    expect(seen.at(-1)).toBe(1);
    expect(seen.every((f, i) => f >= 0 && f <= 1 && (i === 0 || f >= seen[i - 1]!))).toBe(true);
    const body = bodies.at(-1)!;
    expect(body.indexOf('name="key"')).toBeLessThan(body.indexOf('name="file"'));
    expect(body).toContain("A".repeat(1000));
  });

  it.each([
    [413, "Dosya boyutu izin verilen sınırı aşıyor."],
    [500, "Dosya yüklenemedi (500)."],
  ])("status %i reports %s", async (status, text) => {
    await expect(uploadToPresignedPost({ uploadUrl: `${base}?status=${status}`, fields: {} }, new File(["x"], "a.txt"), () => undefined)).rejects.toThrow(text);
  });

  it("a closed port reports the storage connection text", async () => {
    await expect(uploadToPresignedPost({ uploadUrl: "http://127.0.0.1:9/none", fields: {} }, new File(["x"], "a.txt"), () => undefined)).rejects.toThrow(
      "Dosya depolama servisine güvenli bağlantı kurulamadı.",
    );
  });
});
