// Direct and group conversations against the running service: the message
// lifecycle with the hub events members receive, group ownership rules, and
// the refusals (blocks, friends-only direct messages, outsiders).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as signalR from '@microsoft/signalr';
import { startService, type RunningService } from '../support/service.ts';
import { connectHub } from '../support/hub.ts';
import { recorder } from './social-helpers.ts';
import { register, refused, type Client } from './chat-helpers.ts';

let svc: RunningService;
let ann: Client, ben: Client, cat: Client, dan: Client, eve: Client;
const open: signalR.HubConnection[] = [];

before(async () => {
  svc = await startService();
  [ann, ben, cat, dan, eve] = await Promise.all(['annconv', 'benconv', 'catconv', 'danconv', 'eveconv'].map((n) => register(svc.origin, n)));
  await befriend(ann, ben);
  await befriend(ann, cat);
});
after(async () => {
  await Promise.all(open.map((c) => c.stop()));
  await svc?.stop();
});

async function befriend(a: Client, b: Client) {
  const sent = await a.ok('POST', '/friends/requests', { targetUserId: b.userId });
  await b.ok('POST', `/friends/requests/${sent.friendshipId}/accept`);
}

const EVENTS = ['ConversationUpdated', 'ConversationMessageCreated', 'ConversationMessageUpdated', 'ConversationMessageDeleted',
  'ConversationMessageReactionUpdated', 'ConversationTypingStarted', 'NotificationCreated'];

test('a direct conversation: one per pair, messages with replies, edits, reactions and deletion reach the other member', async () => {
  const benHub = recorder(await connectHub(svc.origin, ben.token, open), EVENTS);

  const first = await ann.ok('POST', `/conversations/direct/${ben.userId}`);
  assert.equal(first.type, 'direct');
  assert.deepEqual(first.members.map((m: any) => m.userId).sort(), [ann.userId, ben.userId].sort());
  assert.equal((await ben.ok('POST', `/conversations/direct/${ann.userId}`)).id, first.id, 'the same pair reuses the conversation');
  const id = first.id;
  await benHub.next('ConversationUpdated', (p) => p.conversationId === id);
  // The friends overview now points at it.
  const friend = (await ann.ok('GET', '/friends')).friends.find((f: any) => f.userId === ben.userId);
  assert.equal(friend.directConversationId, id);

  const sent = await ann.ok('POST', `/conversations/${id}/messages`, {
    content: 'look https://example.test/page',
    linkPreview: { url: 'https://example.test/page', title: 'Page', description: null, siteName: null, imageUrl: null },
  });
  assert.equal(sent.conversationId, id);
  assert.equal(sent.linkPreview.title, 'Page');
  const created = await benHub.next('ConversationMessageCreated', (p) => p.id === sent.id);
  assert.equal(created.authorId, ann.userId);
  const note = await benHub.next('NotificationCreated', (p) => p.conversationMessageId === sent.id);
  assert.equal(note.type, 'conversation_message_received');
  assert.equal(note.actor.userId, ann.userId);

  const suppressed = await ann.ok('POST', `/conversations/${id}/messages`, {
    content: 'again https://example.test/page', suppressLinkPreview: true,
    linkPreview: { url: 'https://example.test/page', title: 'Page' },
  });
  assert.equal(suppressed.linkPreview, null);

  const reply = await ben.ok('POST', `/conversations/${id}/messages`, { content: 'nice', replyToMessageId: sent.id });
  assert.equal(reply.replyTo.authorId, ann.userId);
  assert.equal(reply.replyTo.content, sent.content);

  const edited = await ann.ok('PATCH', `/conversations/${id}/messages/${sent.id}`, { content: 'look, edited' });
  assert.ok(edited.editedAt);
  assert.equal((await benHub.next('ConversationMessageUpdated', (p) => p.id === sent.id)).content, 'look, edited');
  await refused(ben.call('PATCH', `/conversations/${id}/messages/${sent.id}`, { content: 'mine now' }), 403, 'messages.operation_forbidden');

  const reacted = await ben.ok('PUT', `/conversations/${id}/messages/${sent.id}/reactions/me`, { unicodeEmoji: '👍' });
  assert.deepEqual(reacted.reactions.map((r: any) => [r.key, r.count, r.reactedByCurrentUser]), [['👍', 1, true]]);
  const broadcast = await benHub.next('ConversationMessageReactionUpdated', (p) => p.messageId === sent.id);
  assert.equal(broadcast.conversationId, id);
  const details = await ann.ok('GET', `/conversations/${id}/messages/${sent.id}/reactions/details?unicodeEmoji=${encodeURIComponent('👍')}`);
  assert.deepEqual(details.reactions[0].users.map((u: any) => u.userId), [ben.userId]);

  const page = await ben.ok('GET', `/conversations/${id}/messages?limit=50`);
  assert.deepEqual(page.messages.map((m: any) => m.id), [sent.id, suppressed.id, reply.id]);
  assert.equal(page.hasMore, false);
  const older = await ben.ok('GET', `/conversations/${id}/messages?limit=1&before=${reply.id}`);
  assert.deepEqual([older.messages.map((m: any) => m.id), older.hasMore, older.oldestId], [[suppressed.id], true, suppressed.id]);

  await refused(ben.call('DELETE', `/conversations/${id}/messages/${sent.id}`), 403, 'messages.operation_forbidden');
  assert.equal((await ann.call('DELETE', `/conversations/${id}/messages/${sent.id}`)).status, 204);
  await benHub.next('ConversationMessageDeleted', (p) => p.messageId === sent.id && p.conversationId === id);
  const after = await ben.ok('GET', `/conversations/${id}/messages`);
  assert.deepEqual(after.messages.map((m: any) => m.id), [suppressed.id, reply.id]);
  assert.equal(after.messages[1].replyTo.isDeleted, true, 'a reply to a deleted message says so');
  await refused(ben.call('POST', `/conversations/${id}/messages`, { content: 'x', replyToMessageId: sent.id }), 404, 'messages.reply_target_not_found');

  const summary = (await ben.ok('GET', '/conversations')).find((c: any) => c.id === id);
  assert.equal(summary.lastMessage.id, reply.id);
  assert.ok(summary.lastMessageAt);
});

test('refusals: blocks either way, friends-only direct messages, outsiders and bad input', async () => {
  // A conversation that existed before a block cannot be written in after it.
  const direct = await ann.ok('POST', `/conversations/direct/${cat.userId}`);
  await cat.ok('POST', '/friends/blocks', { targetUserId: ann.userId });
  await refused(ann.call('POST', `/conversations/${direct.id}/messages`, { content: 'hi' }), 403, 'messages.direct_message_blocked');
  await refused(cat.call('POST', `/conversations/${direct.id}/messages`, { content: 'hi' }), 403, 'messages.direct_message_blocked');
  await cat.ok('DELETE', `/friends/blocks/${ann.userId}`);
  await ann.ok('POST', `/conversations/${direct.id}/messages`, { content: 'friends again?' });

  // dan takes direct messages from friends only; eve from anyone.
  await dan.ok('PATCH', '/users/me', { allowDirectMessagesFromNonFriends: false });
  await refused(ann.call('POST', `/conversations/direct/${dan.userId}`), 403, 'messages.direct_message_blocked');
  await refused(ann.call('POST', '/conversations/group', { memberUserIds: [ben.userId, dan.userId] }), 403, 'messages.direct_message_blocked');
  const withEve = await ann.ok('POST', `/conversations/direct/${eve.userId}`);
  await ann.ok('POST', `/conversations/${withEve.id}/messages`, { content: 'hello stranger' });
  await eve.ok('POST', '/friends/blocks', { targetUserId: ann.userId });
  assert.equal((await ann.ok('POST', `/conversations/direct/${eve.userId}`)).id, withEve.id, 'the existing one stays readable');
  await refused(eve.call('POST', `/conversations/${withEve.id}/messages`, { content: 'go away' }), 403, 'messages.direct_message_blocked');

  // dan is no member of ann's conversation with eve.
  for (const [method, path, body] of [
    ['GET', `/conversations/${withEve.id}`],
    ['GET', `/conversations/${withEve.id}/messages`],
    ['POST', `/conversations/${withEve.id}/messages`, { content: 'let me in' }],
    ['POST', `/conversations/${withEve.id}/members`, { userIds: [dan.userId] }],
    ['PATCH', `/conversations/${withEve.id}`, { name: 'mine' }],
  ] as [string, string, unknown?][])
    await refused(dan.call(method, path, body), 404, 'conversations.not_found');
  assert.equal((await dan.ok('GET', '/conversations')).length, 0);
  const danHub = await connectHub(svc.origin, dan.token, open);
  await assert.rejects(danHub.invoke('JoinConversation', withEve.id), /cannot join/i);
  await assert.rejects(danHub.invoke('StartConversationTyping', withEve.id), /cannot type/i);

  for (const [body, status, code] of [
    [{ content: '' }, 400, 'messages.content_required'],
    [{ content: 'x'.repeat(4001) }, 400, 'messages.content_invalid'],
    [{ content: 'x', linkPreview: { url: 'javascript:alert(1)' } }, 400, 'messages.request_invalid'],
    [{ content: 'x', attachments: [{ objectKey: 'attachments/none', fileName: 'a.txt' }] }, 400, 'messages.attachment_upload_invalid'],
  ] as [unknown, number, string][])
    await refused(ann.call('POST', `/conversations/${direct.id}/messages`, body), status, code);
  await refused(ann.call('POST', `/conversations/direct/${ann.userId}`), 400, 'messages.request_invalid');
});

test('groups: owner adds and renames, members are told, a direct conversation grows into a group', async () => {
  const catHub = recorder(await connectHub(svc.origin, cat.token, open), EVENTS);
  const benHub = recorder(await connectHub(svc.origin, ben.token, open), EVENTS);

  const group = await ann.ok('POST', '/conversations/group', { memberUserIds: [ben.userId], name: '  Trip  ' });
  assert.equal(group.type, 'group');
  assert.equal(group.name, 'Trip');
  assert.deepEqual(group.members.filter((m: any) => m.isOwner).map((m: any) => m.userId), [ann.userId]);

  await refused(ben.call('POST', `/conversations/${group.id}/members`, { userIds: [cat.userId] }), 403, 'messages.operation_forbidden');
  await refused(ben.call('PATCH', `/conversations/${group.id}`, { name: 'Ben trip' }), 403, 'messages.operation_forbidden');

  const grown = await ann.ok('POST', `/conversations/${group.id}/members`, { userIds: [cat.userId, ben.userId] });
  assert.equal(grown.members.length, 3);
  const added = await catHub.next('NotificationCreated', (p) => p.type === 'conversation_member_added');
  assert.equal(added.conversationId, group.id);
  assert.equal(added.conversationName, 'Trip');

  const renamed = await ann.ok('PATCH', `/conversations/${group.id}`, { name: 'Summer trip' });
  assert.equal(renamed.name, 'Summer trip');
  await benHub.next('ConversationUpdated', (p) => p.conversationId === group.id);
  assert.equal((await ann.ok('PATCH', `/conversations/${group.id}`, { name: '   ' })).name, null, 'a blank name clears it');

  // Typing reaches the other members of the conversation group, not the typist.
  const benConn = open[open.length - 1];
  const catConn = open[open.length - 2];
  await benConn.invoke('JoinConversation', group.id);
  await catConn.invoke('JoinConversation', group.id);
  await catConn.invoke('StartConversationTyping', group.id);
  const typing = await benHub.next('ConversationTypingStarted');
  assert.deepEqual([typing.conversationId, typing.userId, typing.username], [group.id, cat.userId, 'catconv']);
  assert.equal(catHub.seen.some((s) => s.event === 'ConversationTypingStarted'), false);

  // Any member of a direct conversation may add people; it becomes their group with its history.
  const direct = await ben.ok('POST', `/conversations/direct/${ann.userId}`);
  const before = await ben.ok('GET', `/conversations/${direct.id}/messages`);
  const converted = await ben.ok('POST', `/conversations/${direct.id}/members`, { userIds: [eve.userId], name: 'Three' });
  assert.deepEqual([converted.id, converted.type, converted.name], [direct.id, 'group', 'Three']);
  assert.equal(converted.members.find((m: any) => m.isOwner).userId, ben.userId);
  assert.equal((await eve.ok('GET', `/conversations/${direct.id}/messages`)).messages.length, before.messages.length);
  const fresh = await ann.ok('POST', `/conversations/direct/${ben.userId}`);
  assert.notEqual(fresh.id, direct.id, 'the pair gets a new direct conversation');
});

test('reports: once per person, never one\'s own message, reason limited', async () => {
  const c = await ann.ok('POST', `/conversations/direct/${ben.userId}`);
  const m = await ben.ok('POST', `/conversations/${c.id}/messages`, { content: 'report me' });
  const path = `/conversations/${c.id}/messages/${m.id}/report`;
  await refused(ben.call('POST', path, {}), 400, 'messages.self_report_forbidden');
  await refused(ann.call('POST', path, { reason: 'x'.repeat(501) }), 400, 'messages.report_reason_too_long');
  assert.equal((await ann.call('POST', path, { reason: 'spam' })).status, 204);
  await refused(ann.call('POST', path, {}), 409, 'messages.report_already_exists');
});
