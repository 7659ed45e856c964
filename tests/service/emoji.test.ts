// Custom emoji and reaction roles against the running service: the upload
// flow, names, rights, the server and user lists, and a role that follows a
// reaction on the bound message.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { refused, register, useWorld, type Client } from './chat-helpers.ts';

const w = useWorld();
const S = () => `/servers/${w.server.id}`;
// The smallest valid PNG: one transparent pixel.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

async function uploadEmoji(who: Client, fileName = 'party.png', type = 'image/png', server = S()): Promise<string> {
  const session = await who.ok('POST', `${server}/emojis/upload-session`, { fileName, contentType: type, size: PNG.length });
  const form = new FormData();
  for (const [name, value] of Object.entries(session.fields as Record<string, string>)) form.append(name, value);
  form.append('file', new Blob([PNG], { type }), fileName);
  const res = await fetch(session.uploadUrl, { method: 'POST', body: form });
  assert.equal(res.status, 204);
  return session.objectKey;
}

test('an uploaded picture becomes a server emoji that can be renamed, listed and deleted', async () => {
  const key = await uploadEmoji(w.alice);
  const emoji = await w.alice.ok('POST', `${S()}/emojis`, { name: ' party_cat ', objectKey: key, isAnimated: false });
  assert.equal(emoji.name, 'party_cat');
  assert.equal(emoji.isExternal, false);
  assert.equal(emoji.isAnimated, false);
  assert.equal((await fetch(emoji.imageUrl)).status, 200);

  await refused(w.alice.call('POST', `${S()}/emojis`, { name: 'again', objectKey: key }), 409);
  const other = await uploadEmoji(w.alice, 'cat.gif', 'image/gif');
  await refused(w.alice.call('POST', `${S()}/emojis`, { name: 'party_cat', objectKey: other }), 409, 'emoji.name_taken');
  for (const name of ['x', 'bad name', 'a'.repeat(33)])
    await refused(w.alice.call('POST', `${S()}/emojis`, { name, objectKey: other }), 400, 'common.request_invalid');
  const gif = await w.alice.ok('POST', `${S()}/emojis`, { name: 'dance', objectKey: other, isAnimated: false });
  assert.equal(gif.isAnimated, true, 'a GIF is animated');

  // Only ManageCustomEmoji may upload or change; any member may list.
  await refused(w.carol.call('POST', `${S()}/emojis/upload-session`, { fileName: 'a.png', contentType: 'image/png', size: 10 }), 403);
  await refused(w.alice.call('POST', `${S()}/emojis/upload-session`, { fileName: 'a.svg', contentType: 'image/svg+xml', size: 10 }), 400, 'moderation.server_media_invalid');
  await refused(w.alice.call('POST', `${S()}/emojis/upload-session`, { fileName: 'a.png', contentType: 'image/png', size: 600 * 1024 }), 413);
  await refused(w.carol.call('PATCH', `${S()}/emojis/${emoji.id}`, { name: 'mine' }), 403);
  assert.deepEqual((await w.carol.ok('GET', `${S()}/emojis`)).map((e: any) => e.name), ['dance', 'party_cat']);

  const renamed = await w.alice.ok('PATCH', `${S()}/emojis/${emoji.id}`, { name: 'partycat' });
  assert.equal(renamed.name, 'partycat');

  // From another server the same emoji are external; outside servers they are the user's own list.
  const elsewhere = await w.carol.ok('POST', '/servers', { name: 'Side room' });
  const seen = await w.carol.ok('GET', `/servers/${elsewhere.id}/emojis`);
  assert.deepEqual(seen.map((e: any) => [e.name, e.isExternal, e.sourceServerName]), [
    ['dance', true, 'Vesmoro Lounge'],
    ['partycat', true, 'Vesmoro Lounge'],
  ]);
  assert.equal((await w.carol.ok('GET', '/users/me/emojis')).length, 2);
  assert.deepEqual(await w.stranger.ok('GET', '/users/me/emojis'), []);

  assert.equal((await w.alice.call('DELETE', `${S()}/emojis/${emoji.id}`)).status, 204);
  assert.equal((await fetch(emoji.imageUrl)).status, 404, 'the picture leaves storage');
  await refused(w.alice.call('DELETE', `${S()}/emojis/${emoji.id}`), 404);
});

test('a reaction on the bound message gives the role and removing it takes the role away', async () => {
  const message = await w.alice.ok('POST', `/channels/${w.general.id}/messages`, { content: 'React for roles' });
  const roles = await w.alice.ok('GET', `${S()}/roles`);
  const regulars = roles.find((r: any) => r.name === 'Regulars');
  const everyone = roles.find((r: any) => r.isSystemDefault);
  const moderators = roles.find((r: any) => r.name === 'Moderators');
  const bind = (who: Client, body: object) =>
    who.call('POST', `${S()}/reaction-roles`, {
      channelId: w.general.id, messageId: message.id, emojiKey: 'unicode:👍', roleId: regulars.id, ...body,
    });

  await refused(bind(w.alice, { emojiKey: 'thumbs' }), 400, 'reaction_roles.emoji_key_invalid');
  await refused(bind(w.alice, { emojiKey: 'custom:00000000-0000-4000-8000-000000000000' }), 400, 'reaction_roles.emoji_key_invalid');
  await refused(bind(w.alice, { roleId: everyone.id }), 400, 'reaction_roles.role_invalid');
  await refused(bind(w.alice, { messageId: '00000000-0000-4000-8000-000000000000' }), 400, 'reaction_roles.message_invalid');
  const voice = (await w.alice.ok('GET', `${S()}/channels`)).find((c: any) => c.type === 'voice');
  await refused(bind(w.alice, { channelId: voice.id }), 400, 'reaction_roles.channel_invalid');
  await refused(bind(w.bob, { roleId: moderators.id }), 400, 'reaction_roles.role_invalid'); // his own rank
  await refused(bind(w.carol, {}), 403);

  const binding = (await bind(w.alice, {})).body;
  assert.equal(binding.emojiKey, 'unicode:👍');
  await refused(bind(w.alice, {}), 409, 'reaction_roles.binding_exists');
  assert.deepEqual((await w.bob.ok('GET', `${S()}/reaction-roles`)).map((b: any) => b.id), [binding.id]);

  const fan = await register(w.service.origin);
  const invite = await w.alice.ok('POST', `${S()}/invites`, { expiresInHours: 24, isUnlimited: false });
  await fan.ok('POST', `/invites/${invite.code}/join`);
  const rolesOf = async (who: Client) =>
    (await w.alice.ok('GET', `${S()}/members`)).find((m: any) => m.userId === who.userId).roleIds;
  const react = `/channels/${w.general.id}/messages/${message.id}/reactions/me`;

  await fan.ok('PUT', react, { unicodeEmoji: '🎉' });
  assert.deepEqual(await rolesOf(fan), [], 'an unbound emoji gives nothing');
  await fan.ok('PUT', react, { unicodeEmoji: '👍' });
  assert.deepEqual(await rolesOf(fan), [regulars.id]);
  await fan.ok('DELETE', react, { unicodeEmoji: '👍' });
  assert.deepEqual(await rolesOf(fan), []);

  await w.alice.ok('DELETE', `${S()}/reaction-roles/${binding.id}`);
  await fan.ok('PUT', react, { unicodeEmoji: '👍' });
  assert.deepEqual(await rolesOf(fan), [], 'a deleted binding gives nothing');
});

test('a server emoji is a reaction for its members, shown by name and picture, and can carry a role', async () => {
  const emoji = await w.alice.ok('POST', `${S()}/emojis`, { name: 'wave', objectKey: await uploadEmoji(w.alice), isAnimated: false });
  const message = await w.alice.ok('POST', `/channels/${w.general.id}/messages`, { content: 'Wave back' });
  const react = `/channels/${w.general.id}/messages/${message.id}/reactions/me`;
  const roles = await w.alice.ok('GET', `${S()}/roles`);
  const regulars = roles.find((r: any) => r.name === 'Regulars');
  await w.alice.ok('POST', `${S()}/reaction-roles`, {
    channelId: w.general.id, messageId: message.id, emojiKey: `custom:${emoji.id}`, roleId: regulars.id,
  });

  const carolRoles = async () =>
    (await w.alice.ok('GET', `${S()}/members`)).find((m: any) => m.userId === w.carol.userId).roleIds as string[];
  assert.ok(!(await carolRoles()).includes(regulars.id));
  const { reactions } = await w.carol.ok('PUT', react, { customEmojiId: emoji.id });
  assert.deepEqual(reactions.map((r: any) => [r.kind, r.customEmoji?.name, r.count, r.reactedByCurrentUser]),
    [['custom', 'wave', 1, true]]);
  assert.equal(reactions[0].customEmoji.imageUrl, emoji.imageUrl);
  assert.ok((await carolRoles()).includes(regulars.id), 'the bound custom emoji gives its role');

  // An emoji of a server one is not in, and an id that names nothing, are refused.
  const side = await w.stranger.ok('POST', '/servers', { name: 'Elsewhere' });
  const foreign = await w.stranger.ok('POST', `/servers/${side.id}/emojis`, {
    name: 'mine', isAnimated: false,
    objectKey: await uploadEmoji(w.stranger, 'm.png', 'image/png', `/servers/${side.id}`),
  });
  await refused(w.carol.call('PUT', react, { customEmojiId: foreign.id }), 400);
  await refused(w.carol.call('PUT', react, { customEmojiId: '00000000-0000-4000-8000-000000000000' }), 400);
  await refused(w.carol.call('PUT', react, { customEmojiId: 'wave' }), 400);
});
