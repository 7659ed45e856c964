import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { refused, useWorld } from './chat-helpers.ts';

const w = useWorld();

const S = () => `/servers/${w.server.id}`;

describe('channels and categories', () => {
  it('creates, edits and deletes channels with the Channel record', async () => {
    const ch = await w.alice.ok('POST', `${S()}/channels`, { name: ' news ', topic: '  ', type: 'text', categoryId: null });
    assert.equal(ch.name, 'news');
    assert.equal(ch.topic, null);
    assert.equal(ch.categoryId, null);
    assert.equal(ch.slowmodeSeconds, 0);
    assert.equal(ch.serverId, w.server.id);
    assert.ok(ch.effectivePermissions.includes('SendMessages'));
    const edited = await w.alice.ok('PATCH', `${S()}/channels/${ch.id}`, { name: 'news', topic: 'Daily', slowmodeSeconds: 30 });
    assert.equal(edited.topic, 'Daily');
    assert.equal(edited.slowmodeSeconds, 30);
    await refused(w.alice.call('PATCH', `${S()}/channels/${ch.id}`, { slowmodeSeconds: 7 }), 400, 'messages.slowmode_invalid');
    await refused(w.carol.call('PATCH', `${S()}/channels/${ch.id}`, { name: 'mine' }), 403);
    await refused(w.carol.call('DELETE', `${S()}/channels/${ch.id}`), 403);
    await w.alice.ok('DELETE', `${S()}/channels/${ch.id}`);
    const list = await w.alice.ok('GET', `${S()}/channels`);
    assert.ok(!list.some((c: any) => c.id === ch.id));
  });

  it('refuses a member without CreateChannels, and a category of another server', async () => {
    await refused(w.carol.call('POST', `${S()}/channels`, { name: 'x', type: 'text', categoryId: null }), 403, 'common.forbidden');
    const other = await w.stranger.ok('POST', '/servers', { name: 'Elsewhere' });
    const [foreignCategory] = await w.stranger.ok('GET', `/servers/${other.id}/channels/categories`);
    await refused(w.alice.call('POST', `${S()}/channels`, { name: 'x', type: 'text', categoryId: foreignCategory.id }), 400);
  });

  it('reorders the whole layout and refuses a partial one', async () => {
    const categories = await w.alice.ok('GET', `${S()}/channels/categories`);
    const channels = await w.alice.ok('GET', `${S()}/channels`);
    const layout = {
      categories: categories.map((c: any, i: number) => ({ id: c.id, position: categories.length - i })),
      channels: channels.map((c: any, i: number) => ({ id: c.id, categoryId: null, position: 10 + i })),
    };
    await refused(w.carol.call('PUT', `${S()}/channels/layout`, layout), 403);
    await refused(w.alice.call('PUT', `${S()}/channels/layout`, { ...layout, channels: layout.channels.slice(1) }), 400);
    await w.bob.ok('PUT', `${S()}/channels/layout`, layout); // Moderators hold ManageChannelOrder
    const after = await w.alice.ok('GET', `${S()}/channels`);
    assert.ok(after.every((c: any) => c.categoryId === null));
    const firstCat = (await w.alice.ok('GET', `${S()}/channels/categories`)).find((c: any) => c.id === categories[0].id);
    assert.equal(firstCat.position, categories.length);
  });

  it('applies category and channel overrides to what members see', async () => {
    const cat = await w.alice.ok('POST', `${S()}/channels/categories`, { name: 'Staff' });
    const room = await w.alice.ok('POST', `${S()}/channels`, { name: 'staff-room', type: 'text', categoryId: cat.id });
    const [mods] = (await w.alice.ok('GET', `${S()}/roles`)).filter((r: any) => r.name === 'Moderators');
    await w.alice.ok('PUT', `${S()}/categories/${cat.id}/permissions`, {
      overrides: [
        { targetType: 'Everyone', targetRoleId: null, targetUserId: null, allowPermissions: [], denyPermissions: ['ViewChannel'] },
        { targetType: 'Role', targetRoleId: mods.id, targetUserId: null, allowPermissions: ['ViewChannel'], denyPermissions: [] },
      ],
    });
    const rules = await w.alice.ok('GET', `${S()}/categories/${cat.id}/permissions`);
    assert.equal(rules.length, 2);
    assert.deepEqual(rules[0].denyPermissions, ['ViewChannel']);
    assert.equal(rules[1].targetRoleId, mods.id);

    const carolSees = await w.carol.ok('GET', `${S()}/channels`);
    assert.ok(!carolSees.some((c: any) => c.id === room.id), 'hidden by the category');
    await refused(w.carol.call('GET', `/channels/${room.id}/messages`), 404);
    const bobSees = await w.bob.ok('GET', `${S()}/channels`);
    assert.ok(bobSees.some((c: any) => c.id === room.id), 'moderators may view');

    // The channel's own rule for a member beats the category.
    await w.alice.ok('PUT', `${S()}/channels/${room.id}/permissions`, {
      overrides: [{ targetType: 'Member', targetRoleId: null, targetUserId: w.carol.userId, allowPermissions: ['ViewChannel'], denyPermissions: ['SendMessages'] }],
    });
    const visible = (await w.carol.ok('GET', `${S()}/channels`)).find((c: any) => c.id === room.id);
    assert.ok(visible.effectivePermissions.includes('ViewChannel'));
    assert.ok(!visible.effectivePermissions.includes('SendMessages'));
    await refused(w.carol.call('POST', `/channels/${room.id}/messages`, { content: 'hi' }), 403, 'messages.operation_forbidden');
  });

  it('refuses override sets that are malformed or hand out what the editor lacks', async () => {
    const path = `${S()}/channels/${w.general.id}/permissions`;
    const rule = (r: object) => ({ overrides: [{ targetType: 'Everyone', targetRoleId: null, targetUserId: null, allowPermissions: [], denyPermissions: [], ...r }] });
    const cases: unknown[] = [
      {},
      { overrides: 'all' },
      rule({ allowPermissions: ['Administrator'] }),
      rule({ allowPermissions: ['SendMessages'], denyPermissions: ['SendMessages'] }),
      rule({ allowPermissions: ['Fly'] }),
      rule({ targetType: 'Nobody' }),
      rule({ targetType: 'Role', targetRoleId: '00000000-0000-4000-8000-000000000000' }),
      rule({ targetType: 'Member', targetUserId: w.stranger.userId }),
      { overrides: [rule({}).overrides[0], rule({}).overrides[0]] },
    ];
    for (const body of cases) await refused(w.alice.call('PUT', path, body), 400);
    await refused(w.carol.call('GET', path), 403);
    // Bob may edit rules (Moderators manage roles) but cannot grant ManageServerSettings, which he lacks.
    await refused(w.bob.call('PUT', path, rule({ allowPermissions: ['ManageServerSettings'] })), 403);
    assert.deepEqual(await w.alice.ok('GET', path), []);
  });

  it('moves the channels of a deleted category to the top level', async () => {
    const cat = await w.alice.ok('POST', `${S()}/channels/categories`, { name: 'Temp' });
    const ch = await w.alice.ok('POST', `${S()}/channels`, { name: 'inside', type: 'voice', categoryId: cat.id });
    const renamed = await w.alice.ok('PATCH', `${S()}/channels/categories/${cat.id}`, { name: 'Temporary' });
    assert.equal(renamed.name, 'Temporary');
    await w.alice.ok('DELETE', `${S()}/channels/categories/${cat.id}`);
    const moved = (await w.alice.ok('GET', `${S()}/channels`)).find((c: any) => c.id === ch.id);
    assert.equal(moved.categoryId, null);
  });

  it('refuses bad channel requests and keeps serving', async () => {
    const before = await w.alice.ok('GET', `${S()}/channels`);
    const cases: [string, string, unknown][] = [
      ['POST', `${S()}/channels`, { name: 'x', type: 'stage', categoryId: null }],
      ['POST', `${S()}/channels`, { name: '', type: 'text' }],
      ['POST', `${S()}/channels`, { name: 'x', type: 'text', topic: 't'.repeat(121) }],
      ['POST', `${S()}/channels`, { name: 'x', type: ['text'] }],
      ['PATCH', `${S()}/channels/00000000-0000-4000-8000-000000000000`, { name: 'x' }],
      ['PATCH', `${S()}/channels/${w.general.id}`, { slowmodeSeconds: '30' }],
      ['PUT', `${S()}/channels/layout`, { categories: 'x', channels: [] }],
      ['PUT', `${S()}/channels/layout`, { categories: [{ id: 1, position: 0 }], channels: [] }],
      ['DELETE', `${S()}/channels/categories/00000000-0000-4000-8000-000000000000`, undefined],
    ];
    for (const [method, path, body] of cases) {
      const a = await w.alice.call(method, path, body);
      assert.ok(a.status >= 400 && a.status < 500, `${method} ${path} ${JSON.stringify(body)} -> ${a.status}`);
      assert.equal(typeof a.body?.code, 'string');
    }
    assert.deepEqual(await w.alice.ok('GET', `${S()}/channels`), before);
  });
});
