import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

/** One request as the fake service saw it. */
export interface SeenRequest {
  method: string;
  path: string;
  authorization: string | undefined;
  headers: IncomingMessage["headers"];
  body: unknown;
}

export type Route = (req: SeenRequest) => { status: number; body?: unknown } | Promise<{ status: number; body?: unknown }>;

/**
 * A tiny HTTP service on loopback for tests of the REST client: real requests,
 * real status codes, and a log of what arrived. Routes are matched by
 * "METHOD /path" (query excluded) and can be swapped per test.
 */
export class FakeService {
  readonly seen: SeenRequest[] = [];
  routes = new Map<string, Route>();
  private server: Server | null = null;
  origin = "";

  async start(): Promise<string> {
    this.server = createServer((req, res) => void this.handle(req, res));
    await new Promise<void>((resolve) => this.server!.listen(0, "127.0.0.1", resolve));
    const { port } = this.server.address() as AddressInfo;
    this.origin = `http://127.0.0.1:${port}`;
    return this.origin;
  }

  async stop(): Promise<void> {
    await new Promise<void>((resolve) => this.server?.close(() => resolve()) ?? resolve());
  }

  reset(): void {
    this.seen.length = 0;
    this.routes.clear();
  }

  on(key: string, route: Route): void {
    this.routes.set(key, route);
  }

  count(key: string): number {
    return this.seen.filter((r) => `${r.method} ${r.path.split("?")[0]}` === key).length;
  }

  private async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const text = Buffer.concat(chunks).toString("utf8");
    const seen: SeenRequest = {
      method: req.method ?? "",
      path: req.url ?? "",
      authorization: req.headers.authorization,
      headers: req.headers,
      body: text ? (JSON.parse(text) as unknown) : undefined,
    };
    this.seen.push(seen);
    const route = this.routes.get(`${seen.method} ${seen.path.split("?")[0]}`);
    const answer = route ? await route(seen) : { status: 404, body: { code: "test.no_route" } };
    res.writeHead(answer.status, { "Content-Type": "application/json" });
    res.end(answer.body === undefined ? "" : JSON.stringify(answer.body));
  }
}

/** An unsigned token whose `exp` lies the given seconds from now. */
export function makeJwt(expiresInSeconds: number | null, extra: Record<string, unknown> = {}): string {
  const enc = (v: unknown) => Buffer.from(JSON.stringify(v)).toString("base64url");
  const claims = expiresInSeconds === null ? extra : { ...extra, exp: Date.now() / 1000 + expiresInSeconds };
  return `${enc({ alg: "none" })}.${enc(claims)}.sig`;
}
