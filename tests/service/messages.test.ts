import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { refused, useWorld, type Client } from './chat-helpers.ts';

const w = useWorld();

const S = () => `/servers/${w.server.id}`;

async function newChannel(name: string, extra: object = {}): Promise<any> {
  return w.alice.ok('POST', `${S()}/channels`, { name, type: 'text', categoryId: null, ...extra });
}

async function send(who: Client, channelId: string, body: object): Promise<any> {
  return who.ok('POST', `/channels/${channelId}/messages`, body);
}

describe('messages', () => {
  it('pages newest first in pages of 50 with before = oldestId', async () => {
    const ch = await newChannel('paging');
    // Three authors keep each under the flood limit.
    const writers = [w.alice, w.bob, w.carol];
    const sent: string[] = [];
    for (let i = 0; i < 55; i++) sent.push((await send(writers[i % 3], ch.id, { content: `m${i}` })).id);
    const first = await w.carol.ok('GET', `/channels/${ch.id}/messages?limit=50`);
    assert.equal(first.messages.length, 50);
    assert.equal(first.hasMore, true);
    assert.deepEqual(first.messages.map((m: any) => m.id), sent.slice(5));
    assert.equal(first.oldestId, sent[5]);
    const second = await w.carol.ok('GET', `/channels/${ch.id}/messages?before=${first.oldestId}&limit=50`);
    assert.deepEqual(second.messages.map((m: any) => m.id), sent.slice(0, 5));
    assert.equal(second.hasMore, false);
    const ctx = await w.carol.ok('GET', `/channels/${ch.id}/messages/${sent[30]}/context?before=25&after=25`);
    assert.equal(ctx.messageId, sent[30]);
    assert.deepEqual(ctx.messages.map((m: any) => m.id), sent.slice(5, 55));
    assert.equal(ctx.hasOlder, true);
    await refused(w.carol.call('GET', `/channels/${ch.id}/messages?limit=abc`), 400);
    await refused(w.carol.call('GET', `/channels/${ch.id}/messages?before=00000000-0000-4000-8000-000000000000`), 404, 'messages.message_not_found');
  });

  it('answers the Message record with reply, preview and resolved author', async () => {
    const ch = await newChannel('records');
    const first = await send(w.bob, ch.id, { content: 'original' });
    const m = await send(w.carol, ch.id, {
      content: '  see https://example.com/page  ',
      replyToMessageId: first.id,
      attachments: [],
      linkPreview: { url: 'https://example.com/page', title: 'Example', description: null, siteName: 'Ex', imageUrl: null },
    });
    assert.equal(m.content, 'see https://example.com/page');
    assert.equal(m.channelId, ch.id);
    assert.equal(m.authorId, w.carol.userId);
    assert.equal(m.authorUsername, 'carol');
    assert.equal(m.authorDisplayName, 'Carol');
    assert.equal(m.replyTo.authorId, w.bob.userId);
    assert.equal(m.replyTo.content, 'original');
    assert.equal(m.replyTo.isDeleted, false);
    assert.deepEqual(m.linkPreview, { url: 'https://example.com/page', title: 'Example', description: null, siteName: 'Ex', imageUrl: null });
    for (const key of ['editedAt', 'pinnedAt', 'forwardedFrom', 'poll']) assert.equal(m[key], null, key);
    assert.deepEqual([m.attachments, m.reactions, m.isDeleted], [[], [], false]);
    const suppressed = await send(w.carol, ch.id, { content: 'https://example.com', suppressLinkPreview: true, linkPreview: { url: 'https://example.com' } });
    assert.equal(suppressed.linkPreview, null);
    await refused(w.carol.call('POST', `/channels/${ch.id}/messages`, { content: 'x', linkPreview: { url: 'javascript:alert(1)' } }), 400);
    await refused(w.carol.call('POST', `/channels/${ch.id}/messages`, { content: 'x', replyToMessageId: '00000000-0000-4000-8000-000000000000' }), 404, 'messages.reply_target_not_found');
  });

  it('edits with revisions, only by the author', async () => {
    const ch = await newChannel('editing');
    const m = await send(w.carol, ch.id, { content: 'first' });
    await refused(w.bob.call('PATCH', `/channels/${ch.id}/messages/${m.id}`, { content: 'hijack' }), 403, 'messages.operation_forbidden');
    const e = await w.carol.ok('PATCH', `/channels/${ch.id}/messages/${m.id}`, { content: ' second ' });
    assert.equal(e.content, 'second');
    assert.ok(e.editedAt);
    await w.carol.ok('PATCH', `/channels/${ch.id}/messages/${m.id}`, { content: 'third' });
    const revs = await w.carol.ok('GET', `/channels/${ch.id}/messages/${m.id}/revisions`);
    assert.deepEqual(revs.map((r: any) => r.content), ['first', 'second']);
    assert.ok(revs.every((r: any) => r.id && r.capturedAt));
    await refused(w.carol.call('PATCH', `/channels/${ch.id}/messages/${m.id}`, { content: '' }), 400, 'messages.content_required');
  });

  it('deletes own messages, and others only with ManageMessages', async () => {
    const ch = await newChannel('deleting');
    const m = await send(w.carol, ch.id, { content: 'bye' });
    const reply = await send(w.alice, ch.id, { content: 'answer', replyToMessageId: m.id });
    await refused(w.stranger.call('DELETE', `/channels/${ch.id}/messages/${m.id}`), 404);
    const other = await send(w.alice, ch.id, { content: 'owner says' });
    await refused(w.carol.call('DELETE', `/channels/${ch.id}/messages/${other.id}`), 403);
    await w.bob.ok('DELETE', `/channels/${ch.id}/messages/${m.id}`);
    await refused(w.bob.call('DELETE', `/channels/${ch.id}/messages/${m.id}`), 404, 'messages.message_not_found');
    const page = await w.carol.ok('GET', `/channels/${ch.id}/messages`);
    assert.ok(!page.messages.some((x: any) => x.id === m.id));
    const shown = page.messages.find((x: any) => x.id === reply.id);
    assert.deepEqual([shown.replyTo.isDeleted, shown.replyTo.content], [true, '']);
  });

  it('pins with ManageMessages and lists pins', async () => {
    const ch = await newChannel('pinning');
    const m = await send(w.carol, ch.id, { content: 'pin me' });
    await refused(w.carol.call('PUT', `/channels/${ch.id}/messages/${m.id}/pin`), 403);
    const pinned = await w.bob.ok('PUT', `/channels/${ch.id}/messages/${m.id}/pin`);
    assert.ok(pinned.pinnedAt);
    assert.deepEqual((await w.carol.ok('GET', `/channels/${ch.id}/pins`)).map((x: any) => x.id), [m.id]);
    assert.equal((await w.bob.ok('DELETE', `/channels/${ch.id}/messages/${m.id}/pin`)).pinnedAt, null);
    assert.deepEqual(await w.carol.ok('GET', `/channels/${ch.id}/pins`), []);
  });

  it('searches with at least three characters, literally', async () => {
    const ch = await newChannel('searching');
    await send(w.alice, ch.id, { content: 'The quick brown fox' });
    await send(w.bob, ch.id, { content: 'a slow brown bear' });
    await send(w.bob, ch.id, { content: '100% sure' });
    await refused(w.carol.call('GET', `/channels/${ch.id}/messages/search?q=%20br%20`), 400, 'messages.search_query_too_short');
    const found = await w.carol.ok('GET', `/channels/${ch.id}/messages/search?q=BROWN`);
    assert.deepEqual(found.messages.map((r: any) => r.message.content), ['a slow brown bear', 'The quick brown fox']);
    assert.equal(found.messages[0].excerpt, 'a slow brown bear');
    const byAlice = await w.carol.ok('GET', `/channels/${ch.id}/messages/search?q=brown&authorId=${w.alice.userId}`);
    assert.equal(byAlice.messages.length, 1);
    const paged = await w.carol.ok('GET', `/channels/${ch.id}/messages/search?q=brown&limit=1`);
    assert.equal(paged.messages.length, 1);
    const rest = await w.carol.ok('GET', `/channels/${ch.id}/messages/search?q=brown&limit=1&beforeMessageId=${paged.beforeMessageId}`);
    assert.equal(rest.messages[0].message.content, 'The quick brown fox');
    // Wildcards are text, not patterns.
    const percent = await w.carol.ok('GET', `/channels/${ch.id}/messages/search?q=${encodeURIComponent('0% s')}`);
    assert.deepEqual(percent.messages.map((r: any) => r.message.content), ['100% sure']);
    assert.equal((await w.carol.ok('GET', `/channels/${ch.id}/messages/search?q=___`)).messages.length, 0);
  });

  it('forwards to one to five other text channels the user may write in', async () => {
    const src = await newChannel('fwd-src');
    const targets = await Promise.all([1, 2, 3, 4, 5, 6].map((i) => newChannel(`fwd-${i}`)));
    const m = await send(w.bob, src.id, { content: 'worth sharing' });
    const path = `/channels/${src.id}/messages/${m.id}/forward`;
    await refused(w.carol.call('POST', path, { targetChannelIds: [] }), 400, 'messages.forward_targets_required');
    await refused(w.carol.call('POST', path, { targetChannelIds: targets.map((t) => t.id) }), 400, 'messages.forward_target_limit');
    await refused(w.carol.call('POST', path, { targetChannelIds: [src.id] }), 400, 'messages.forward_target_type_invalid');
    const voice = (await w.alice.ok('GET', `${S()}/channels`)).find((c: any) => c.type === 'voice');
    await refused(w.carol.call('POST', path, { targetChannelIds: [voice.id] }), 400, 'messages.forward_target_type_invalid');
    const foreign = await w.stranger.ok('POST', '/servers', { name: 'Foreign' });
    const foreignText = (await w.stranger.ok('GET', `/servers/${foreign.id}/channels`)).find((c: any) => c.type === 'text');
    await refused(w.carol.call('POST', path, { targetChannelIds: [targets[0].id, foreignText.id] }), 403, 'messages.forward_target_forbidden');
    assert.equal((await w.carol.ok('GET', `/channels/${targets[0].id}/messages`)).messages.length, 0, 'a refused forward sends nothing');
    const done = await w.carol.ok('POST', path, { targetChannelIds: [targets[0].id, targets[1].id] });
    assert.equal(done.messages.length, 2);
    const copy = (await w.carol.ok('GET', `/channels/${targets[1].id}/messages`)).messages[0];
    assert.equal(copy.content, 'worth sharing');
    assert.equal(copy.authorId, w.carol.userId);
    assert.deepEqual(copy.forwardedFrom, { channelName: 'fwd-src', authorDisplayName: 'Bob' });
  });

  it('takes one report per person for another member\'s live message', async () => {
    const ch = await newChannel('reports');
    const m = await send(w.bob, ch.id, { content: 'report me' });
    const path = `/channels/${ch.id}/messages/${m.id}/report`;
    await refused(w.bob.call('POST', path, {}), 400, 'messages.self_report_forbidden');
    await refused(w.carol.call('POST', path, { reason: 'x'.repeat(501) }), 400, 'messages.report_reason_too_long');
    // A channel outside one's servers is not known at all.
    await refused(w.stranger.call('POST', path, {}), 404);
    assert.equal((await w.carol.call('POST', path, { reason: 'spam' })).status, 204);
    await refused(w.carol.call('POST', path, {}), 409, 'messages.report_already_exists');
    assert.equal((await w.alice.call('POST', path, {})).status, 204, 'another member may still report it');
    const gone = await send(w.bob, ch.id, { content: 'deleted soon' });
    await w.bob.ok('DELETE', `/channels/${ch.id}/messages/${gone.id}`);
    await refused(w.carol.call('POST', `/channels/${ch.id}/messages/${gone.id}/report`, {}), 404, 'messages.message_not_found');
  });

  it('enforces slowmode and the flood limit with retryAfterSeconds', async () => {
    const ch = await newChannel('slow');
    await w.alice.ok('PATCH', `${S()}/channels/${ch.id}`, { slowmodeSeconds: 30 });
    await send(w.carol, ch.id, { content: 'one' });
    const a = await refused(w.carol.call('POST', `/channels/${ch.id}/messages`, { content: 'two' }), 429, 'messages.slowmode_rate_limited');
    assert.ok(a.body.metadata.retryAfterSeconds >= 1 && a.body.metadata.retryAfterSeconds <= 30, JSON.stringify(a.body));
    await send(w.alice, ch.id, { content: 'owner is exempt' });
    await send(w.alice, ch.id, { content: 'still exempt' });

    const fast = await newChannel('fast');
    let limited: any = null;
    for (let i = 0; i < 30 && !limited; i++) {
      const r = await w.bob.call('POST', `/channels/${fast.id}/messages`, { content: `spam ${i}` });
      if (r.status === 429) limited = r.body;
      else assert.equal(r.status, 200);
    }
    assert.ok(limited, 'the flood limit answered');
    assert.equal(limited.code, 'messages.rate_limited');
    assert.ok(limited.metadata.retryAfterSeconds >= 1);
  });

  it('refuses bad message requests without storing anything', async () => {
    const ch = await newChannel('bad-input');
    const path = `/channels/${ch.id}/messages`;
    const cases: [unknown, string][] = [
      [{ content: '' }, 'messages.content_required'],
      [{ content: '   ' }, 'messages.content_required'],
      [{ content: 'x'.repeat(4001) }, 'messages.content_invalid'],
      [{ content: 42 }, 'messages.content_invalid'],
      [{ content: 'x', attachments: 'file' }, 'messages.request_invalid'],
      [{ content: 'x', attachments: [1, 2, 3, 4, 5, 6] }, 'messages.attachment_limit_exceeded'],
      [{ content: 'x', attachments: [{ objectKey: 'attachments/nope', fileName: 'a.txt' }] }, 'messages.attachment_upload_invalid'],
      [{ content: 'x', attachments: [{ objectKey: 'k', fileName: '  ' }] }, 'messages.attachment_file_name_invalid'],
      [{ content: 'x', linkPreview: 'https://example.com' }, 'messages.request_invalid'],
      [{ content: 'x', suppressLinkPreview: 'yes' }, 'messages.request_invalid'],
      [{ content: '', poll: { question: 'Q', options: ['only'] } }, 'messages.poll_invalid'],
      [{ content: 'text too', poll: { question: 'Q', options: ['a', 'b'] } }, 'messages.poll_invalid'],
      [{ content: '', poll: { question: 'Q', options: ['a', 'b'], durationHours: 5 } }, 'messages.poll_invalid'],
    ];
    for (const [body, code] of cases) await refused(w.carol.call('POST', path, body), 400, code);
    const raw = await w.carol.call('POST', path, undefined, '{"content": "x"');
    assert.equal(raw.status, 400);
    const stranger = await w.stranger.call('POST', path, { content: 'let me in' });
    assert.equal(stranger.status, 404);
    const unknown = await w.carol.call('POST', '/channels/00000000-0000-4000-8000-000000000000/messages', { content: 'x' });
    assert.equal(unknown.status, 404);
    assert.equal((await w.carol.ok('GET', path)).messages.length, 0);
  });
});
