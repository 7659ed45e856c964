import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { refused, useWorld, type Client } from './chat-helpers.ts';

const w = useWorld();

/** Asks for a session and posts the fields, then the file, as the browser client does. */
async function upload(who: Client, channelId: string, name: string, type: string, bytes: Uint8Array): Promise<any> {
  const session = await who.ok('POST', `/channels/${channelId}/messages/attachments/upload-session`, {
    fileName: name, contentType: type, size: bytes.length,
  });
  const form = new FormData();
  for (const [k, v] of Object.entries(session.fields as Record<string, string>)) form.append(k, v);
  form.append('file', new Blob([bytes], { type }), name);
  const res = await fetch(new URL(session.uploadUrl, w.service.origin), { method: 'POST', body: form });
  assert.ok(res.ok, `upload answered ${res.status}`);
  return session;
}

describe('attachments', () => {
  it('sends uploaded files with a message and serves them through access URLs', async () => {
    const bytes = new TextEncoder().encode('hello attachment');
    const session = await upload(w.carol, w.general.id, 'note.txt', 'text/plain', bytes);
    const m = await w.carol.ok('POST', `/channels/${w.general.id}/messages`, {
      content: '', attachments: [{ objectKey: session.objectKey, fileName: 'note.txt' }],
    });
    assert.equal(m.content, '');
    assert.equal(m.attachments.length, 1);
    const a = m.attachments[0];
    assert.deepEqual([a.fileName, a.contentType, a.sizeBytes], ['note.txt', 'text/plain', bytes.length]);
    const got = await fetch(new URL(a.url, w.service.origin));
    assert.equal(await got.text(), 'hello attachment');

    const fresh = await w.bob.ok('GET', `/channels/${w.general.id}/messages/${m.id}/attachments/${a.id}/access-url`);
    assert.equal(await (await fetch(new URL(fresh.url, w.service.origin))).text(), 'hello attachment');
    await refused(w.stranger.call('GET', `/channels/${w.general.id}/messages/${m.id}/attachments/${a.id}/access-url`), 404);
  });

  it("refuses someone else's upload, sizes over 25 MiB and a poll with files", async () => {
    const session = await upload(w.carol, w.general.id, 'mine.txt', 'text/plain', new Uint8Array([1, 2, 3]));
    await refused(
      w.bob.call('POST', `/channels/${w.general.id}/messages`, { content: 'x', attachments: [{ objectKey: session.objectKey, fileName: 'mine.txt' }] }),
      400, 'messages.attachment_upload_invalid');
    await refused(
      w.carol.call('POST', `/channels/${w.general.id}/messages`, {
        content: '', attachments: [{ objectKey: session.objectKey, fileName: 'mine.txt' }], poll: { question: 'q', options: ['a', 'b'] },
      }),
      400, 'messages.poll_with_attachment_unsupported');
    await refused(
      w.carol.call('POST', `/channels/${w.general.id}/messages`, {
        content: 'two', attachments: [{ objectKey: session.objectKey, fileName: 'a' }, { objectKey: session.objectKey, fileName: 'b' }],
      }),
      400, 'messages.attachment_duplicate');
    const big = await w.carol.call('POST', `/channels/${w.general.id}/messages/attachments/upload-session`, {
      fileName: 'huge.bin', contentType: 'application/octet-stream', size: 26214401,
    });
    assert.ok(big.status === 413 || big.status === 400, String(big.status));
    assert.equal(big.body.code, 'messages.attachment_upload_invalid');
    await refused(w.stranger.call('POST', `/channels/${w.general.id}/messages/attachments/upload-session`, {
      fileName: 'a.txt', contentType: 'text/plain', size: 1,
    }), 404);
  });
});
