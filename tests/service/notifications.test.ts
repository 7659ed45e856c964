// Notifications against the running service with the demo server (alice
// owns it, bob and carol are members): mentions reach only the mentioned
// member over the hub with fresh counts, member settings silence them, and
// the four read marks move the counts.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import * as signalR from '@microsoft/signalr';
import { connectHub } from '../support/hub.ts';
import { recorder } from './social-helpers.ts';
import { refused, register, useWorld, type Client } from './chat-helpers.ts';

const w = useWorld();
const open: signalR.HubConnection[] = [];
after(async () => {
  await Promise.all(open.map((c) => c.stop()));
});

const NOTES = ['NotificationCreated', 'NotificationCountsUpdated'];
const say = (who: Client, content: string, extra: object = {}) =>
  who.ok('POST', `/channels/${w.general.id}/messages`, { content, ...extra });
const unread = async (who: Client) => (await who.ok('GET', '/notifications/unread-count')).unreadCount;
const tagCount = async (who: Client) =>
  ((await who.ok('GET', '/notifications/channel-tag-counts')) as any[]).find((t) => t.channelId === w.general.id)?.count ?? 0;
/** The notifications a member got about one message. */
const about = async (who: Client, messageId: string) =>
  ((await who.ok('GET', '/notifications')) as any[]).filter((n) => n.messageId === messageId);

test('a mention reaches only the mentioned member, with the record and updated counts over the hub', async () => {
  const bobHub = recorder(await connectHub(w.service.origin, w.bob.token, open), NOTES);
  const carolHub = recorder(await connectHub(w.service.origin, w.carol.token, open), NOTES);
  const before = await unread(w.bob);

  const m = await say(w.alice, `Hey <@${w.bob.userId}>, look at this`);
  const created = await bobHub.next('NotificationCreated', (p) => p.messageId === m.id);
  assert.equal(created.type, 'user_tagged');
  assert.deepEqual([created.serverId, created.serverName, created.channelId, created.channelName],
    [w.server.id, w.server.name, w.general.id, 'general']);
  assert.equal(created.actor.userId, w.alice.userId);
  assert.equal(created.isRead, false);
  assert.match(created.body, /Hey @\w+, look at this/, 'mention tokens read as names');
  const counts = await bobHub.next('NotificationCountsUpdated', (p) => p.unreadCount === before + 1);
  assert.deepEqual(counts.channelTagCounts.find((t: any) => t.channelId === w.general.id), { channelId: w.general.id, count: 1 });

  // carol is told about her own mention, and only that one.
  const mine = await say(w.alice, `<@${w.carol.userId}> and you`);
  await carolHub.next('NotificationCreated', (p) => p.messageId === mine.id);
  assert.deepEqual(carolHub.seen.filter((s) => s.event === 'NotificationCreated').map((s) => s.payload.messageId), [mine.id]);
  assert.equal((await about(w.alice, m.id)).length, 0, 'the author is never notified');
});

test('role mentions, replies, and what each member chose', async () => {
  const roles = await w.alice.ok('GET', `/servers/${w.server.id}/roles`);
  const moderators = roles.find((r: any) => r.name === 'Moderators'); // bob has it, carol does not
  const byRole = await say(w.alice, `<@&${moderators.id}> please check`);
  assert.deepEqual((await about(w.bob, byRole.id)).map((n) => n.type), ['role_tagged']);
  assert.equal((await about(w.carol, byRole.id)).length, 0);

  const carolSays = await say(w.carol, 'my question');
  const answer = await say(w.bob, 'an answer', { replyToMessageId: carolSays.id });
  assert.deepEqual((await about(w.carol, answer.id)).map((n) => n.type), ['reply_received']);

  // Each setting on its own, then undone; a mention of carol notifies only when none silences it.
  const channel = `/channels/${w.general.id}`;
  const cases: [string, () => Promise<unknown>, () => Promise<unknown>, string[]][] = [
    ['mentions off', () => w.carol.ok('PUT', `/servers/${w.server.id}/membership/mentions`, { mentionsEnabled: false }),
      () => w.carol.ok('PUT', `/servers/${w.server.id}/membership/mentions`, { mentionsEnabled: true }), []],
    ['level Nothing', () => w.carol.ok('PUT', `${channel}/notification-preference`, { level: 'Nothing' }),
      () => w.carol.ok('PUT', `${channel}/notification-preference`, { level: 'Default' }), []],
    ['muted', () => w.carol.ok('PUT', `${channel}/mute`, { mutedUntil: new Date(Date.now() + 3600_000).toISOString() }),
      () => w.carol.ok('PUT', `${channel}/mute`, { mutedUntil: null }), []],
    ['mention only', () => w.carol.ok('PUT', `${channel}/notification-preference`, { level: 'MentionsOnly' }),
      () => w.carol.ok('PUT', `${channel}/notification-preference`, { level: 'Default' }), ['user_tagged']],
  ];
  for (const [name, set, undo, expected] of cases) {
    await set();
    const m = await say(w.alice, `<@${w.carol.userId}> ${name}`);
    assert.deepEqual((await about(w.carol, m.id)).map((n) => n.type), expected, name);
    await undo();
  }
  // Mentions off still lets answers to one's own words through.
  await w.carol.ok('PUT', `/servers/${w.server.id}/membership/mentions`, { mentionsEnabled: false });
  const again = await say(w.bob, `<@${w.carol.userId}> still here`, { replyToMessageId: carolSays.id });
  assert.deepEqual((await about(w.carol, again.id)).map((n) => n.type), ['reply_received']);
  await w.carol.ok('PUT', `/servers/${w.server.id}/membership/mentions`, { mentionsEnabled: true });

  const pref = await w.carol.ok('PUT', `${channel}/mute`, { mutedUntil: '2099-01-01T00:00:00.000Z' });
  assert.deepEqual([pref.channelId, pref.level, pref.mutedUntil], [w.general.id, 'Default', '2099-01-01T00:00:00.000Z']);
  await w.carol.ok('PUT', `${channel}/mute`, { mutedUntil: null });
  await refused(w.carol.call('PUT', `${channel}/notification-preference`, { level: 'Loud' }), 400, 'common.request_invalid');
  await refused(w.carol.call('PUT', `${channel}/mute`, { mutedUntil: 'tomorrow' }), 400, 'common.request_invalid');
  await refused(w.stranger.call('PUT', `/servers/${w.server.id}/membership/mentions`, { mentionsEnabled: false }), 404);
});

test('read marks: one id, a channel, a conversation, everything', async () => {
  const a = await say(w.alice, `<@${w.bob.userId}> one`);
  const b = await say(w.alice, `<@${w.bob.userId}> two`);
  const start = await unread(w.bob);
  assert.ok(start >= 2 && (await tagCount(w.bob)) >= 2);
  const [first] = await about(w.bob, a.id);

  assert.equal((await w.bob.call('POST', '/notifications/read', { notificationIds: [first.id] })).status, 204);
  assert.equal(await unread(w.bob), start - 1);
  assert.equal((await about(w.bob, a.id))[0].isRead, true);
  assert.ok((await about(w.bob, a.id))[0].readAt);
  // Someone else's id changes nothing of theirs.
  await w.carol.ok('POST', '/notifications/read', { notificationIds: [(await about(w.bob, b.id))[0].id] });
  assert.equal(await unread(w.bob), start - 1);

  await w.bob.ok('POST', '/notifications/read', { channelId: w.general.id });
  assert.equal(await tagCount(w.bob), 0);

  // A conversation's notifications: bob writes to alice, who has demo notifications too.
  const direct = await w.bob.ok('POST', `/conversations/direct/${w.alice.userId}`);
  await w.bob.ok('POST', `/conversations/${direct.id}/messages`, { content: 'ping' });
  const aliceBefore = await unread(w.alice);
  await w.alice.ok('POST', '/notifications/read', { conversationId: direct.id });
  const aliceAfter = await unread(w.alice);
  assert.ok(aliceAfter < aliceBefore);
  assert.equal(((await w.alice.ok('GET', '/notifications')) as any[]).filter((n) => n.conversationId === direct.id && !n.isRead).length, 0);

  await w.alice.ok('POST', '/notifications/read', { markAll: true });
  assert.equal(await unread(w.alice), 0);

  for (const body of [{}, { channelId: w.general.id, markAll: true }, { notificationIds: 'x' }])
    await refused(w.bob.call('POST', '/notifications/read', body), 400, 'common.request_invalid');
});

test('friend requests and acceptances notify the other person', async () => {
  const request = await w.stranger.ok('POST', '/friends/requests', { targetUserId: w.carol.userId });
  const received = ((await w.carol.ok('GET', '/notifications')) as any[]).find((n) => n.friendshipId === request.friendshipId);
  assert.equal(received.type, 'friend_request_received');
  assert.equal(received.actor.userId, w.stranger.userId);
  await w.carol.ok('POST', `/friends/requests/${request.friendshipId}/accept`);
  const accepted = ((await w.stranger.ok('GET', '/notifications')) as any[]).find((n) => n.friendshipId === request.friendshipId);
  assert.equal(accepted.type, 'friend_request_accepted');
});

test('messages posted by slash commands and invites sent to a person notify like typed ones', async () => {
  const commands = await w.carol.ok('GET', `/servers/${w.server.id}/commands`);
  const shrug = commands.find((c: any) => c.name === 'shrug').id;
  const bobHub = recorder(await connectHub(w.service.origin, w.bob.token, open), NOTES);
  const tagsBefore = await tagCount(w.bob);
  const ran = await w.carol.call('POST', `/channels/${w.general.id}/interactions/commands`, {
    commandId: shrug,
    rawInput: `/shrug ask <@${w.bob.userId}>`,
  });
  assert.equal(ran.status, 204, JSON.stringify(ran.body));
  const created = await bobHub.next('NotificationCreated', (p) => p.type === 'user_tagged' && p.actor?.userId === w.carol.userId);
  assert.equal(created.channelId, w.general.id);
  const [posted] = (await w.bob.ok('GET', `/channels/${w.general.id}/messages?limit=1`)).messages;
  assert.equal(created.messageId, posted.id);
  assert.equal(await tagCount(w.bob), tagsBefore + 1);

  const invited = await register(w.service.origin);
  const invitedHub = recorder(await connectHub(w.service.origin, invited.token, open), NOTES);
  const sent = await w.alice.ok('POST', `/servers/${w.server.id}/invites/direct-messages`, { targetUserId: invited.userId });
  const note = await invitedHub.next('NotificationCreated', (p) => p.conversationId === sent.conversationId);
  assert.equal(note.type, 'conversation_message_received');
  assert.equal(note.actor.userId, w.alice.userId);
  assert.equal((await invitedHub.next('NotificationCountsUpdated')).unreadCount, 1);
  // The sender is not notified of their own invite.
  const own = ((await w.alice.ok('GET', '/notifications')) as any[]).filter((n) => n.conversationId === sent.conversationId);
  assert.deepEqual(own, []);
});

test('a reaction tells the message author, never the one who reacted', async () => {
  const m = await say(w.bob, 'react to this');
  const react = (who: Client, emoji: string) =>
    who.ok('PUT', `/channels/${w.general.id}/messages/${m.id}/reactions/me`, { unicodeEmoji: emoji });
  await react(w.bob, '👀');
  await react(w.carol, '🎉');
  const [note, ...rest] = await about(w.bob, m.id);
  assert.equal(rest.length, 0, 'one notification, for carol\'s reaction only');
  assert.equal(note.type, 'message_reacted');
  assert.equal(note.actor.userId, w.carol.userId);
  assert.equal((await about(w.carol, m.id)).length, 0);
});

test('the demo data brings friends, conversations and notifications', async () => {
  const friends = (await w.alice.ok('GET', '/friends')).friends.map((f: any) => f.username).sort();
  assert.deepEqual(friends, ['bob', 'carol']);
  const conversations = await w.carol.ok('GET', '/conversations');
  assert.ok(conversations.some((c: any) => c.type === 'group' && c.name === 'Weekend plans' && c.lastMessage));
  // Alice and Bob's own (other tests of this file start direct conversations of Alice's too).
  const direct = await w.alice.ok('POST', `/conversations/direct/${w.bob.userId}`);
  assert.ok((await w.alice.ok('GET', `/conversations/${direct.id}/messages`)).messages.length >= 3);
  const types = ((await w.carol.ok('GET', '/notifications')) as any[]).map((n) => n.type);
  assert.ok(types.includes('conversation_message_received'));
});
