import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { refused, useWorld } from './chat-helpers.ts';

const w = useWorld();

const S = () => `/servers/${w.server.id}`;
const roles = async () => (await w.alice.ok('GET', `${S()}/roles`)) as any[];
const named = async (name: string) => (await roles()).find((r) => r.name === name);

describe('roles', () => {
  it('lists roles highest first with the Role record', async () => {
    const list = await roles();
    assert.deepEqual(list.map((r) => r.name), ['Moderators', 'Regulars', '@everyone']);
    const everyone = list.at(-1);
    assert.equal(everyone.isSystemDefault, true);
    assert.equal(everyone.position, 0);
    assert.ok(everyone.permissions.includes('SendMessages'));
    assert.match(list[0].colorHex, /^#[0-9A-F]{6}$/i);
  });

  it('creates a role just above the default one and edits it', async () => {
    const r = await w.alice.ok('POST', `${S()}/roles`, {});
    assert.equal(r.position, 1);
    assert.deepEqual(r.permissions, []);
    const edited = await w.alice.ok('PATCH', `${S()}/roles/${r.id}`, {
      name: 'Artists', colorHex: '#E67E22', permissions: ['CreateChannels'], displaySeparately: true, mentionable: true,
    });
    assert.equal(edited.name, 'Artists');
    assert.deepEqual(edited.permissions, ['CreateChannels']);
    await refused(w.alice.call('PATCH', `${S()}/roles/${r.id}`, { colorHex: 'orange' }), 400);
    await refused(w.alice.call('PATCH', `${S()}/roles/${r.id}`, { permissions: ['Teleport'] }), 400);
    // Carol gets the role and with it the right to create channels.
    await refused(w.carol.call('POST', `${S()}/channels`, { name: 'art', type: 'text', categoryId: null }), 403);
    await w.alice.ok('PUT', `${S()}/members/${w.carol.userId}/roles`, { roleIds: [r.id] });
    await w.carol.ok('POST', `${S()}/channels`, { name: 'art', type: 'text', categoryId: null });
    const carol = (await w.alice.ok('GET', `${S()}/members`)).find((m: any) => m.userId === w.carol.userId);
    assert.deepEqual(carol.roleIds, [r.id]);
  });

  it('keeps the default role name fixed and refuses deleting it', async () => {
    const everyone = (await roles()).find((r) => r.isSystemDefault);
    const after = await w.alice.ok('PATCH', `${S()}/roles/${everyone.id}`, {
      name: 'all', colorHex: null, permissions: [...everyone.permissions, 'AddReactions'], displaySeparately: true, mentionable: true,
    });
    assert.equal(after.name, '@everyone');
    assert.equal(after.displaySeparately, false);
    await refused(w.alice.call('DELETE', `${S()}/roles/${everyone.id}`), 400);
  });

  it('limits a role manager to roles below their own', async () => {
    const mods = await named('Moderators');
    const regulars = await named('Regulars');
    // Bob (Moderators) manages roles below Moderators only.
    await refused(w.bob.call('PATCH', `${S()}/roles/${mods.id}`, { name: 'Mods' }), 403);
    const ok = await w.bob.ok('PATCH', `${S()}/roles/${regulars.id}`, { name: 'Regulars', permissions: ['ManageMessages'] });
    assert.deepEqual(ok.permissions, ['ManageMessages']);
    // ... and cannot hand out a permission he does not hold.
    await refused(w.bob.call('PATCH', `${S()}/roles/${regulars.id}`, { permissions: ['BanMembers'] }), 403);
    // He can give Regulars to Carol, but not Moderators, and never touch the owner.
    await w.bob.ok('PUT', `${S()}/members/${w.carol.userId}/roles`, { roleIds: [regulars.id] });
    await refused(w.bob.call('PUT', `${S()}/members/${w.carol.userId}/roles`, { roleIds: [mods.id] }), 403);
    await refused(w.bob.call('PUT', `${S()}/members/${w.alice.userId}/roles`, { roleIds: [] }), 403);
    // Members without ManageRoles change nobody's roles.
    await refused(w.carol.call('PUT', `${S()}/members/${w.carol.userId}/roles`, { roleIds: [] }), 403);
    await refused(w.carol.call('POST', `${S()}/roles`, {}), 403);
  });

  it('reorders roles within the rank of the caller', async () => {
    const list = (await roles()).filter((r) => !r.isSystemDefault);
    const ids = list.map((r) => r.id);
    const mods = await named('Moderators');
    const lower = ids.filter((id) => id !== mods.id);
    // Bob may shuffle what lies below Moderators ...
    await w.bob.ok('PUT', `${S()}/roles/order`, { roleIds: [mods.id, ...lower.slice().reverse()] });
    // ... but not lift anything above his own role.
    await refused(w.bob.call('PUT', `${S()}/roles/order`, { roleIds: [lower[0], mods.id, ...lower.slice(1)] }), 403);
    await refused(w.alice.call('PUT', `${S()}/roles/order`, { roleIds: ids.slice(1) }), 400);
    await refused(w.alice.call('PUT', `${S()}/roles/order`, { roleIds: 'all' }), 400);
    const after = (await roles()).filter((r) => !r.isSystemDefault);
    assert.deepEqual(after.map((r) => r.id), [mods.id, ...lower.slice().reverse()]);
    assert.deepEqual(after.map((r) => r.position), after.map((_, i) => after.length - i));
  });

  it('deletes a role, keeping positions contiguous', async () => {
    const extra = await w.alice.ok('POST', `${S()}/roles`, {});
    await refused(w.carol.call('DELETE', `${S()}/roles/${extra.id}`), 403);
    await w.alice.ok('DELETE', `${S()}/roles/${extra.id}`);
    const rest = (await roles()).filter((r) => !r.isSystemDefault);
    assert.ok(!rest.some((r) => r.id === extra.id));
    assert.deepEqual(rest.map((r) => r.position).sort((a, b) => a - b), rest.map((_, i) => i + 1));
  });
});
