// Presence and profiles against the running service with the demo data
// (alice, bob and carol are friends and share a server): a friend whose last
// hub connection closes reaches friends as offline, status and profile
// changes reach those who show them, the profile summary and notes.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import * as signalR from '@microsoft/signalr';
import { connectHub } from '../support/hub.ts';
import { recorder } from './social-helpers.ts';
import { refused, useWorld } from './chat-helpers.ts';

const w = useWorld();
const open: signalR.HubConnection[] = [];
after(async () => {
  await Promise.all(open.map((c) => c.stop()));
});

const EVENTS = ['FriendPresenceChanged', 'PresenceChanged', 'UserProfileUpdated'];
const statusOf = async (userId: string) =>
  (await w.alice.ok('GET', '/friends')).friends.find((f: any) => f.userId === userId).status;

test('a friend going offline when their last connection closes reaches friends; status choices reach servers', async () => {
  const aliceConn = await connectHub(w.service.origin, w.alice.token, open);
  await aliceConn.invoke('JoinServer', w.server.id);
  const alice = recorder(aliceConn, EVENTS);

  const first = await connectHub(w.service.origin, w.bob.token, open);
  await alice.next('FriendPresenceChanged', (p) => p.userId === w.bob.userId && p.status === 'online');
  const second = await connectHub(w.service.origin, w.bob.token, open);
  assert.equal(await statusOf(w.bob.userId), 'online');

  // dnd while connected: friends and the server hear it.
  await w.bob.ok('PATCH', '/users/me', { status: 'dnd' });
  await alice.next('FriendPresenceChanged', (p) => p.userId === w.bob.userId && p.status === 'dnd');
  await alice.next('PresenceChanged', (p) => p.userId === w.bob.userId && p.status === 'dnd');

  await first.stop();
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(alice.seen.some((s) => s.payload.userId === w.bob.userId && s.payload.status === 'offline'), false,
    'one connection of two closing changes nothing');
  await second.stop();
  await alice.next('FriendPresenceChanged', (p) => p.userId === w.bob.userId && p.status === 'offline');
  await alice.next('PresenceChanged', (p) => p.userId === w.bob.userId && p.status === 'offline');
  assert.equal(await statusOf(w.bob.userId), 'offline');
  const members = await w.alice.ok('GET', `/servers/${w.server.id}/members`);
  assert.equal(members.find((m: any) => m.userId === w.bob.userId).status, 'offline');

  // The chosen status stays for the next connection.
  await connectHub(w.service.origin, w.bob.token, open);
  await alice.next('FriendPresenceChanged', (p) => p.userId === w.bob.userId && p.status === 'dnd');
});

test('PATCH /users/me in its three bodies; profile changes reach friends and servers', async () => {
  const carol = recorder(await connectHub(w.service.origin, w.carol.token, open), EVENTS);

  const renamed = await w.alice.ok('PATCH', '/users/me', { displayName: 'Alice A.', aboutMe: 'Hi!', clearAboutMe: false, pronouns: 'she/her', clearPronouns: false });
  assert.deepEqual([renamed.displayName, renamed.aboutMe, renamed.pronouns], ['Alice A.', 'Hi!', 'she/her']);
  const update = await carol.next('UserProfileUpdated', (p) => p.userId === w.alice.userId);
  assert.deepEqual([update.displayName, update.username], ['Alice A.', 'alice']);
  const cleared = await w.alice.ok('PATCH', '/users/me', { displayName: 'Alice', clearAboutMe: true, clearPronouns: true });
  assert.deepEqual([cleared.aboutMe ?? null, cleared.pronouns ?? null], [null, null]);

  const setting = await w.carol.ok('PATCH', '/users/me', { allowDirectMessagesFromNonFriends: false });
  assert.equal(setting.allowDirectMessagesFromNonFriends, false);
  await refused(w.carol.call('PATCH', '/users/me', { status: 'away' }), 400, 'common.request_invalid');
  await refused(w.carol.call('PATCH', '/users/me', { displayName: '   ' }), 400);
});

test('profile summary and notes', async () => {
  const direct = await w.alice.ok('POST', `/conversations/direct/${w.carol.userId}`);
  const summary = await w.alice.ok('GET', `/users/${w.carol.userId}/profile`);
  assert.deepEqual([summary.userId, summary.username, summary.isCurrentUser, summary.isBot], [w.carol.userId, 'carol', false, false]);
  assert.equal(summary.directConversationId, direct.id);
  assert.deepEqual(summary.mutualServers.map((s: any) => [s.serverId, s.name, s.memberCount]), [[w.server.id, w.server.name, 3]]);
  assert.deepEqual(summary.mutualFriends.map((f: any) => f.username), ['bob']);
  const strangers = await w.stranger.ok('GET', `/users/${w.carol.userId}/profile`);
  assert.deepEqual([strangers.mutualServers, strangers.mutualFriends, strangers.directConversationId], [[], [], null]);
  assert.equal((await w.alice.ok('GET', `/users/${w.alice.userId}/profile`)).isCurrentUser, true);
  await refused(w.alice.call('GET', '/users/00000000-0000-4000-8000-000000000000/profile'), 404, 'messages.user_unavailable');

  const note = `/users/${w.carol.userId}/note`;
  assert.deepEqual(await w.alice.ok('GET', note), { content: '' });
  assert.deepEqual(await w.alice.ok('PUT', note, { content: '  met at the meetup  ' }), { content: 'met at the meetup' });
  assert.deepEqual(await w.alice.ok('GET', note), { content: 'met at the meetup' });
  assert.deepEqual(await w.bob.ok('GET', note), { content: '' }, 'notes are private');
  await refused(w.alice.call('PUT', note, { content: 'x'.repeat(1001) }), 400);
  await w.alice.ok('PUT', note, { content: '' });
  assert.deepEqual(await w.alice.ok('GET', note), { content: '' });
});
