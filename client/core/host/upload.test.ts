// @vitest-environment node
// The browser upload path runs against a real HTTP server; node's own fetch
// and FormData stand in for the browser's.
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { uploadToPresignedPost } from "./upload";

interface Received {
  contentType: string;
  body: string;
}

let server: Server;
let base = "";
const received: Received[] = [];

function readBody(request: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => resolve(Buffer.concat(chunks).toString("latin1")));
    request.on("error", reject);
  });
}

beforeAll(async () => {
  server = createServer((request, response) => {
    void readBody(request).then((body) => {
      received.push({ contentType: request.headers["content-type"] ?? "", body });
      const status = Number(new URL(request.url ?? "/", "http://x").searchParams.get("status") ?? "204");
      response.writeHead(status).end();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}/bucket`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

describe("uploadToPresignedPost in a browser", () => {
  it("posts the fields in the session's order and the file part last", async () => {
    received.length = 0;
    const file = new File([new Uint8Array([0x00, 0xff, 0x41])], "rapor ç.bin");
    await uploadToPresignedPost({ uploadUrl: base, fields: { key: "uploads/1", policy: "p0", "x-signature": "s1" } }, file);

    expect(received).toHaveLength(1);
    const { contentType, body } = received[0]!;
    expect(contentType).toMatch(/^multipart\/form-data; boundary=/);
    const names = [...body.matchAll(/; name="([^"]+)"/g)].map((m) => m[1]);
    expect(names).toEqual(["key", "policy", "x-signature", "file"]);
    expect(body).toContain("\r\n\r\nuploads/1\r\n");
    expect(body).toMatch(/filename="rapor \xc3\xa7.bin"\r\n[^]*?\r\n\r\n\x00\xffA\r\n--/);
  });

  it.each([
    [404, "Dosya depolama alanı hazır değil."],
    [413, "Dosya boyutu izin verilen sınırı aşıyor."],
    [500, "Dosya yüklenemedi (500)."],
    [403, "Dosya yüklenemedi (403)."],
  ])("maps status %i to its text", async (status, text) => {
    const upload = uploadToPresignedPost({ uploadUrl: `${base}?status=${status}`, fields: {} }, new File(["x"], "a.txt"));
    await expect(upload).rejects.toThrow(text);
  });

  it("reports an unreachable storage as the connection text", async () => {
    const closed = createServer();
    await new Promise<void>((resolve) => closed.listen(0, "127.0.0.1", resolve));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((resolve) => closed.close(() => resolve()));

    const upload = uploadToPresignedPost({ uploadUrl: `http://127.0.0.1:${port}/`, fields: {} }, new File(["x"], "a.txt"));
    await expect(upload).rejects.toThrow("Dosya depolama servisine güvenli bağlantı kurulamadı.");
  });
});
