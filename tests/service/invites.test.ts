// Invites against the running service: creating with the two lifetimes,
// listing and deleting by right, previews, joining with every refusal
// (unknown, expired, used up, already a member), and vanity codes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { register, refused, useWorld } from './chat-helpers.ts';

const w = useWorld();
const S = () => `/servers/${w.server.id}/invites`;

test('invites last 24 hours or forever; other lifetimes and limits are refused', async () => {
  const before = Date.now();
  const day = await w.carol.ok('POST', S(), { expiresInHours: 24, isUnlimited: false });
  const hours = (Date.parse(day.expiresAt) - before) / 3_600_000;
  assert.ok(hours > 23.99 && hours < 24.01, `${hours}`);
  assert.match(day.code, /^[A-Za-z0-9]{10}$/);
  assert.equal(day.creatorDisplayName, 'Carol');
  assert.equal(day.useCount, 0);
  assert.equal(day.maxUses, null);
  const forever = await w.alice.ok('POST', S(), { expiresInHours: null, isUnlimited: true });
  assert.equal(forever.expiresAt, null);
  assert.notEqual(forever.code, day.code);

  for (const body of [
    { expiresInHours: 24, isUnlimited: true },
    { expiresInHours: null, isUnlimited: false },
    { expiresInHours: 0, isUnlimited: false },
    { expiresInHours: 'soon', isUnlimited: false },
  ])
    await refused(w.alice.call('POST', S(), body), 400, 'invites.expiry_invalid');
  await refused(w.alice.call('POST', S(), { expiresInHours: 24, maxUses: 0 }), 400, 'invites.max_uses_invalid');
  await refused(w.stranger.call('POST', S(), { expiresInHours: 24 }), 404, 'moderation.server_not_found');

  // The history is for ManageInvites; whoever made an invite may still delete it.
  await refused(w.carol.call('GET', S()), 403);
  const listed = await w.alice.ok('GET', S());
  assert.deepEqual(listed.slice(0, 2).map((i: any) => i.id), [forever.id, day.id]);
  await refused(w.carol.call('DELETE', `${S()}/${forever.id}`), 403);
  assert.equal((await w.carol.call('DELETE', `${S()}/${day.id}`)).status, 204);
  await refused(w.alice.call('DELETE', `${S()}/${day.id}`), 404, 'invites.not_found');
  await refused(w.alice.call('GET', `/invites/${day.code}`), 404, 'invites.not_found');
});

test('a preview describes the server; joining adds the member once and counts the use', async () => {
  const invite = await w.alice.ok('POST', S(), { expiresInHours: 24, isUnlimited: false });
  const newcomer = await register(w.service.origin);
  const preview = await newcomer.ok('GET', `/invites/${invite.code}`);
  assert.equal(preview.serverId, w.server.id);
  assert.equal(preview.serverName, 'Vesmoro Lounge');
  assert.equal(preview.expiresAt, invite.expiresAt);
  const count = preview.memberCount;

  const server = await newcomer.ok('POST', `/invites/${invite.code}/join`);
  assert.equal(server.id, w.server.id);
  assert.equal(server.memberCount, count + 1);
  assert.deepEqual((await newcomer.ok('GET', '/servers')).map((s: any) => s.id), [w.server.id]);
  await refused(newcomer.call('POST', `/invites/${invite.code}/join`), 409, 'invites.already_member');
  assert.equal((await newcomer.ok('GET', `/invites/${invite.code}`)).useCount, 1);

  await refused(newcomer.call('POST', '/invites/NoSuchCode/join'), 404, 'invites.not_found');
  await refused(newcomer.call('GET', `/invites/${encodeURIComponent("x' OR '1'='1")}`), 404, 'invites.not_found');
});

test('an invite that has ended or is used up lets nobody in', async () => {
  const once = await w.alice.ok('POST', S(), { expiresInHours: 24, isUnlimited: false, maxUses: 1 });
  await (await register(w.service.origin)).ok('POST', `/invites/${once.code}/join`);
  const late = await register(w.service.origin);
  await refused(late.call('POST', `/invites/${once.code}/join`), 410, 'invites.max_uses_exceeded');

  // Move an invite's end into the past, as a day passing would.
  const ended = await w.alice.ok('POST', S(), { expiresInHours: 24, isUnlimited: false });
  execFileSync('sqlite3', [
    path.join(w.service.dataDir, 'vesmoro.db'),
    `PRAGMA busy_timeout=5000; UPDATE invites SET expires_at = ${Date.now() - 1000} WHERE code = '${ended.code}';`,
  ]);
  const preview = await late.ok('GET', `/invites/${ended.code}`);
  assert.ok(Date.parse(preview.expiresAt) < Date.now());
  await refused(late.call('POST', `/invites/${ended.code}/join`), 410, 'invites.expired');
  assert.deepEqual(await late.ok('GET', '/servers'), []);
});

test('a vanity code works as a permanent invite, in any letter case', async () => {
  await w.alice.ok('PUT', `/servers/${w.server.id}/vanity`, { code: 'Lounge-Demo' });
  const newcomer = await register(w.service.origin);
  const preview = await newcomer.ok('GET', '/invites/LOUNGE-demo');
  assert.equal(preview.serverId, w.server.id);
  assert.equal(preview.expiresAt, null);
  const server = await newcomer.ok('POST', '/invites/lounge-demo/join');
  assert.equal(server.id, w.server.id);
  await w.alice.ok('PUT', `/servers/${w.server.id}/vanity`, { code: null });
  await refused(newcomer.call('GET', '/invites/lounge-demo'), 404, 'invites.not_found');
});

test('an invite sent to a person arrives as an invite message in the direct conversation', async () => {
  const friend = await register(w.service.origin);
  const sent = await w.alice.ok('POST', `${S()}/direct-messages`, { targetUserId: friend.userId });
  assert.match(sent.invite.code, /^[A-Za-z0-9]{10}$/);
  const page = await friend.ok('GET', `/conversations/${sent.conversationId}/messages?limit=50`);
  assert.deepEqual(page.messages.map((m: any) => m.content), [`vesmoro-invite:${sent.invite.code}`]);
  await friend.ok('POST', `/invites/${sent.invite.code}/join`);

  await refused(w.alice.call('POST', `${S()}/direct-messages`, { targetUserId: w.carol.userId }), 409, 'invites.target_already_member');
  await refused(w.alice.call('POST', `${S()}/direct-messages`, { targetUserId: w.alice.userId }), 400, 'invites.target_user_invalid');
  await refused(w.alice.call('POST', `${S()}/direct-messages`, { targetUserId: '00000000-0000-4000-8000-000000000000' }), 404, 'invites.target_user_not_found');

  const blocker = await register(w.service.origin);
  await blocker.ok('POST', '/friends/blocks', { targetUserId: w.alice.userId });
  await refused(w.alice.call('POST', `${S()}/direct-messages`, { targetUserId: blocker.userId }), 403, 'invites.direct_message_blocked');
  const private_ = await register(w.service.origin);
  await private_.ok('PATCH', '/users/me', { allowDirectMessagesFromNonFriends: false });
  await refused(w.alice.call('POST', `${S()}/direct-messages`, { targetUserId: private_.userId }), 403, 'invites.direct_message_disabled');
});
