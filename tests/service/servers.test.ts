import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { refused, useWorld } from './chat-helpers.ts';

const w = useWorld();

describe('servers', () => {
  it('creates a server with its default structure and answers the Server record', async () => {
    const s = await w.stranger.ok('POST', '/servers', { name: '  My Place  ' });
    assert.equal(s.name, 'My Place');
    assert.equal(s.ownerId, w.stranger.userId);
    assert.equal(s.memberCount, 1);
    assert.equal(s.iconUrl, null);
    assert.equal(s.vanityCode, null);
    assert.ok(s.currentUserPermissions.includes('Administrator'));
    assert.ok(!Number.isNaN(Date.parse(s.createdAt)));
    const channels = await w.stranger.ok('GET', `/servers/${s.id}/channels`);
    assert.deepEqual(channels.map((c: any) => c.type).sort(), ['text', 'voice']);
    const roles = await w.stranger.ok('GET', `/servers/${s.id}/roles`);
    assert.equal(roles.length, 1);
    assert.equal(roles[0].isSystemDefault, true);
    const mine = await w.stranger.ok('GET', '/servers');
    assert.deepEqual(mine.map((x: any) => x.id), [s.id]);
  });

  it('lets only holders of ManageServerSettings rename, and tells the server group', async () => {
    await refused(w.carol.call('PATCH', `/servers/${w.server.id}`, { name: 'Mine now' }), 403, 'common.forbidden');
    const renamed = await w.alice.ok('PATCH', `/servers/${w.server.id}`, { name: 'Lounge' });
    assert.equal(renamed.name, 'Lounge');
    assert.equal((await w.carol.ok('GET', `/servers/${w.server.id}`)).name, 'Lounge');
    // Carol's view of the server lists her own rights, not the owner's.
    assert.ok(!(await w.carol.ok('GET', `/servers/${w.server.id}`)).currentUserPermissions.includes('ManageRoles'));
  });

  it('hides servers from non-members', async () => {
    await refused(w.stranger.call('GET', `/servers/${w.server.id}`), 404, 'moderation.server_not_found');
    await refused(w.stranger.call('GET', `/servers/${w.server.id}/members`), 404, 'moderation.server_not_found');
  });

  it('checks vanity codes', async () => {
    const path = `/servers/${w.server.id}/vanity`;
    const cases: [unknown, number, string][] = [
      [{ code: 'ab' }, 400, 'server.vanity_invalid_length'],
      [{ code: 'has space' }, 400, 'server.vanity_invalid_format'],
      [{ code: 'api' }, 400, 'server.vanity_reserved'],
      [{ code: 5 }, 400, 'server.vanity_invalid_format'],
    ];
    for (const [body, status, code] of cases) await refused(w.alice.call('PUT', path, body), status, code);
    assert.equal((await w.alice.ok('PUT', path, { code: '  My-Lounge ' })).vanityCode, 'my-lounge');
    const other = await w.stranger.ok('POST', '/servers', { name: 'Other' });
    await refused(w.stranger.call('PUT', `/servers/${other.id}/vanity`, { code: 'my-lounge' }), 409, 'server.vanity_taken');
    assert.equal((await w.alice.ok('PUT', path, { code: null })).vanityCode, null);
  });

  it('uploads, replaces and removes the server icon', async () => {
    const path = `/servers/${w.server.id}/icon`;
    const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);
    const uploadIcon = async () => {
      const session = await w.alice.ok('POST', `${path}/upload-session`, { fileName: 'icon.png', contentType: 'image/png', size: png.length });
      const form = new FormData();
      for (const [k, v] of Object.entries(session.fields as Record<string, string>)) form.append(k, v);
      form.append('file', new Blob([png], { type: 'image/png' }), 'icon.png');
      assert.ok((await fetch(new URL(session.uploadUrl, w.service.origin), { method: 'POST', body: form })).ok);
      return session.objectKey as string;
    };
    await refused(w.carol.call('POST', `${path}/upload-session`, { fileName: 'i.png', contentType: 'image/png', size: 3 }), 403);
    const key = await uploadIcon();
    await refused(w.carol.call('POST', `${path}/complete`, { objectKey: key }), 403);
    const first = await w.alice.ok('POST', `${path}/complete`, { objectKey: key });
    assert.equal(typeof first.iconUrl, 'string');
    assert.equal((await fetch(new URL(first.iconUrl, w.service.origin))).status, 200);
    const second = await w.alice.ok('POST', `${path}/complete`, { objectKey: await uploadIcon() });
    assert.notEqual(second.iconUrl, first.iconUrl);
    assert.equal((await fetch(new URL(first.iconUrl, w.service.origin))).status, 404, 'the replaced icon is gone');
    assert.equal((await w.alice.ok('DELETE', path)).iconUrl, null);
    assert.equal((await fetch(new URL(second.iconUrl, w.service.origin))).status, 404);
  });

  it('sets and clears the own nickname', async () => {
    const path = `/servers/${w.server.id}/members/me/nickname`;
    const m = await w.carol.ok('PUT', path, { nickname: '  Caz ' });
    assert.equal(m.userId, w.carol.userId);
    assert.equal(m.nickname, 'Caz');
    assert.equal((await w.carol.ok('PUT', path, { nickname: '' })).nickname, null);
    await refused(w.carol.call('PUT', path, { nickname: 'x'.repeat(33) }), 400);
  });

  it('pages the member directory with a cursor', async () => {
    const base = `/servers/${w.server.id}/members/directory`;
    const first = await w.carol.ok('GET', `${base}?limit=2`);
    assert.equal(first.members.length, 2);
    assert.equal(typeof first.nextCursor, 'string');
    const second = await w.carol.ok('GET', `${base}?limit=2&cursor=${encodeURIComponent(first.nextCursor)}`);
    assert.equal(second.nextCursor, null);
    const all = [...first.members, ...second.members].map((m: any) => m.userId);
    assert.equal(new Set(all).size, all.length);
    const full = await w.carol.ok('GET', `/servers/${w.server.id}/members`);
    assert.deepEqual(new Set(all), new Set(full.map((m: any) => m.userId)));
    const member = full.find((m: any) => m.userId === w.bob.userId);
    for (const key of ['username', 'displayName', 'roleIds', 'isMuted', 'isTextMuted', 'mentionsEnabled', 'joinedAt', 'isBot'])
      assert.ok(key in member, key);
    assert.equal(member.roleIds.length, 1);
    await refused(w.carol.call('GET', `${base}?cursor=nonsense`), 400, 'moderation.member_list_cursor_invalid');
    await refused(w.carol.call('GET', `${base}?limit=0`), 400);
  });

  it('answers read states, commands and voice state', async () => {
    const states = await w.carol.ok('GET', `/servers/${w.server.id}/read-states`);
    const general = states.find((s: any) => s.channelId === w.general.id);
    assert.equal(general.unreadCount, 2, 'the demo messages of Alice and Bob are unread');
    assert.equal(general.lastReadMessageId, null);
    const page = await w.carol.ok('GET', `/channels/${w.general.id}/messages`);
    const last = page.messages.at(-1).id;
    const marked = await w.carol.ok('PUT', `/channels/${w.general.id}/read-state`, { lastReadMessageId: last });
    assert.equal(marked.unreadCount, 0);
    assert.equal(marked.lastReadMessageId, last);
    // An older mark arriving late does not move the mark back.
    const older = await w.carol.ok('PUT', `/channels/${w.general.id}/read-state`, { lastReadMessageId: page.messages[0].id });
    assert.equal(older.lastReadMessageId, last);
    // The built-in commands, each with a stable id and its options.
    const commands = await w.carol.ok('GET', `/servers/${w.server.id}/commands`);
    assert.ok(commands.some((c: any) => c.name === 'roll' && typeof c.id === 'string' && Array.isArray(c.options)));
    await refused(w.stranger.call('GET', `/servers/${w.server.id}/commands`), 404);
    // Every voice channel, nobody in any of them yet.
    const voiceChannels = (await w.carol.ok('GET', `/servers/${w.server.id}/channels`)).filter((c: any) => c.type === 'voice');
    const byId = (a: any, b: any) => a.channelId.localeCompare(b.channelId);
    assert.deepEqual((await w.carol.ok('GET', `/servers/${w.server.id}/voice-state`)).sort(byId),
      voiceChannels.map((c: any) => ({ channelId: c.id, participants: [] })).sort(byId));
  });

  it('keeps the owner from leaving, lets members leave, and deletes only for the owner', async () => {
    const s = await w.stranger.ok('POST', '/servers', { name: 'Short lived' });
    await refused(w.stranger.call('DELETE', `/servers/${s.id}/membership`), 400, 'moderation.owner_cannot_leave');
    await refused(w.carol.call('DELETE', `/servers/${s.id}`), 404);
    await refused(w.bob.call('DELETE', `/servers/${w.server.id}`), 403);
    await w.stranger.ok('DELETE', `/servers/${s.id}`);
    await refused(w.stranger.call('GET', `/servers/${s.id}`), 404);
  });

  it('refuses bad requests without changing anything', async () => {
    const id = w.server.id;
    const before = await w.alice.ok('GET', `/servers/${id}`);
    const cases: [string, string, string | undefined, unknown][] = [
      ['POST', '/servers', '{"name":', undefined],
      ['POST', '/servers', undefined, { name: 42 }],
      ['POST', '/servers', undefined, { name: '   ' }],
      ['POST', '/servers', undefined, { name: 'x'.repeat(101) }],
      ['POST', '/servers', undefined, []],
      ['PATCH', `/servers/${id}`, undefined, { name: null }],
      ['PATCH', `/servers/${id}`, '{"name": "a"', undefined],
      ['GET', '/servers/not-a-uuid', undefined, undefined],
      ['GET', '/servers/00000000-0000-4000-8000-000000000000', undefined, undefined],
      ['PUT', `/servers/${id}/vanity`, undefined, {}],
      ['PUT', `/servers/${id}/members/me/nickname`, undefined, { nickname: ['x'] }],
      ['POST', `/servers/${id}/icon/upload-session`, undefined, { fileName: 'a.txt', contentType: 'text/plain', size: 3 }],
      ['POST', `/servers/${id}/icon/complete`, undefined, { objectKey: 'icons/00000000-0000-4000-8000-000000000000' }],
      ['GET', `/servers/${id}/members/directory?limit=abc`, undefined, undefined],
    ];
    for (const [method, path, raw, body] of cases) {
      const a = await w.alice.call(method, path, body, raw);
      assert.ok(a.status >= 400 && a.status < 500, `${method} ${path} -> ${a.status}`);
      assert.equal(typeof a.body?.code, 'string', `${method} ${path} has a code`);
    }
    // An oversized body is refused by the HTTP layer (413, or the connection
    // closed before the body is read); either way nothing changes.
    const big = await w.alice
      .call('PATCH', `/servers/${id}`, undefined, JSON.stringify({ name: 'y'.repeat(3_000_000) }))
      .catch(() => ({ status: 413, body: null }));
    assert.equal(big.status, 413);
    assert.deepEqual(await w.alice.ok('GET', `/servers/${id}`), before);
    assert.equal((await w.alice.ok('GET', '/servers')).length, 1);
  });
});
