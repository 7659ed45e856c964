// Voice rooms over the running service: join tickets are media-room access
// tokens the media server will take (checked here with the key pair from the
// data folder, as the media server reads it), refusals carry the voice codes,
// and joins and leaves reach the others as hub events.
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { type HubConnection } from '@microsoft/signalr';
import { connectHub, nextEvent as next } from '../support/hub.ts';
import { refused, world, type Client, type World } from './chat-helpers.ts';

let w: World;
let lobby: any; // the demo server's voice channel
const open: HubConnection[] = [];

before(async () => {
  w = await world();
  const channels = await w.alice.ok('GET', `/servers/${w.server.id}/channels`);
  lobby = channels.find((c: any) => c.type === 'voice');
});
after(async () => {
  await Promise.all(open.map((c) => c.stop()));
  await w?.service.stop();
});

/** Checks the signature the way the media server does and returns the claims. */
function verifiedClaims(token: string): any {
  const secrets = JSON.parse(readFileSync(path.join(w.service.dataDir, 'secrets.json'), 'utf8'));
  const [head, body, signature] = token.split('.');
  assert.deepEqual(JSON.parse(Buffer.from(head, 'base64url').toString()), { alg: 'HS256', typ: 'JWT' });
  const expected = createHmac('sha256', Buffer.from(secrets.voiceApiSecret, 'utf8')).update(`${head}.${body}`).digest('base64url');
  assert.equal(signature, expected, 'signed with the voice API secret');
  const claims = JSON.parse(Buffer.from(body, 'base64url').toString());
  assert.equal(claims.iss, secrets.voiceApiKey);
  return claims;
}


const join = (who: Client, channelId: string) => who.ok('POST', `/channels/${channelId}/voice/join`);
const leave = (who: Client, channelId: string) => who.ok('POST', `/channels/${channelId}/voice/leave`);
/** Sets the channel's only rule: this member is denied one permission (none: no rules). */
const denyCarol = (perm?: string) =>
  w.alice.ok('PUT', `/servers/${w.server.id}/channels/${lobby.id}/permissions`, {
    overrides: perm
      ? [{ targetType: 'Member', targetRoleId: null, targetUserId: w.carol.userId, allowPermissions: [], denyPermissions: [perm] }]
      : [],
  });
/** Who is in each of the given voice channels, as the server voice state says. */
const voiceState = async (who: Client, channelIds: string[]) => {
  const rows = await who.ok('GET', `/servers/${w.server.id}/voice-state`);
  return Object.fromEntries(channelIds.map((id) => [id, rows.find((r: any) => r.channelId === id)?.participants.map((p: any) => p.userId)]));
};

describe('voice join tickets', () => {
  it('are access tokens for the user and the channel room, with every source a full member may publish', async () => {
    const before = Math.floor(Date.now() / 1000);
    const ticket = await join(w.alice, lobby.id);
    assert.equal(ticket.url, 'ws://127.0.0.1:7880');
    assert.equal(ticket.canPublishMicrophone, true);
    assert.equal(ticket.canShareScreen, true);
    assert.deepEqual(ticket.participants.map((p: any) => p.userId), [w.alice.userId]);
    const claims = verifiedClaims(ticket.token);
    assert.equal(claims.sub, w.alice.userId);
    assert.equal(typeof claims.name, 'string');
    assert.ok(claims.nbf <= Math.floor(Date.now() / 1000) && claims.nbf >= before - 1);
    assert.ok(claims.exp > claims.nbf + 3600);
    assert.deepEqual(claims.video, {
      room: `channel-${lobby.id}`,
      roomJoin: true,
      canPublish: true,
      canSubscribe: true,
      canPublishData: true,
      canPublishSources: ['microphone', 'camera', 'screen_share', 'screen_share_audio'],
    });
    await leave(w.alice, lobby.id);
  });

  it('leave out the microphone when the channel denies Speak or the member is server-muted', async () => {
    await denyCarol('Speak');
    let ticket = await join(w.carol, lobby.id);
    assert.equal(ticket.canPublishMicrophone, false);
    assert.deepEqual(verifiedClaims(ticket.token).video.canPublishSources, ['camera', 'screen_share', 'screen_share_audio']);
    await denyCarol();

    await w.alice.ok('PUT', `/servers/${w.server.id}/members/${w.carol.userId}/mute`, { isMuted: true });
    ticket = await join(w.carol, lobby.id);
    assert.equal(ticket.canPublishMicrophone, false);
    assert.ok(!verifiedClaims(ticket.token).video.canPublishSources.includes('microphone'));
    await w.alice.ok('PUT', `/servers/${w.server.id}/members/${w.carol.userId}/mute`, { isMuted: false });
    assert.equal((await join(w.carol, lobby.id)).canPublishMicrophone, true);
    await leave(w.carol, lobby.id);
  });

  it('are refused to people without access, for text channels and without Connect', async () => {
    await refused(w.stranger.call('POST', `/channels/${lobby.id}/voice/join`), 404, 'voice.channel_not_found');
    await refused(w.alice.call('POST', `/channels/${crypto.randomUUID()}/voice/join`), 404, 'voice.channel_not_found');
    await refused(w.alice.call('POST', `/channels/${w.general.id}/voice/join`), 400, 'voice.channel_type_invalid');
    await denyCarol('Connect');
    await refused(w.carol.call('POST', `/channels/${lobby.id}/voice/join`), 403, 'common.forbidden');
    await denyCarol();
    assert.deepEqual(await voiceState(w.alice, [lobby.id]), { [lobby.id]: [] }, 'a refused join leaves nobody behind');
  });
});

describe('voice state', () => {
  it('join, switch and leave reach the server group and the server voice state', async () => {
    const bob = await connectHub(w.service.origin, w.bob.token, open);
    await bob.invoke('JoinServer', w.server.id);
    const second = await w.alice.ok('POST', `/servers/${w.server.id}/channels`, { name: 'Stage', type: 'voice', categoryId: null });

    const joined = next(bob, 'VoiceStateChanged', (e) => e.userId === w.carol.userId);
    await join(w.carol, lobby.id);
    const e = await joined;
    assert.deepEqual({ ...e, avatarUrl: undefined }, {
      action: 'joined', channelId: lobby.id, userId: w.carol.userId, displayName: e.displayName, avatarUrl: undefined,
    });
    assert.ok(e.displayName);
    // Alice's own announcement must be in before the room switch is watched.
    const aliceJoined = next(bob, 'VoiceStateChanged', (x) => x.userId === w.alice.userId);
    const ticket = await join(w.alice, lobby.id);
    await aliceJoined;
    assert.deepEqual(ticket.participants.map((p: any) => p.userId), [w.carol.userId, w.alice.userId], 'in order of arrival');

    // Joining another room is leaving this one.
    const events: any[] = [];
    bob.on('VoiceStateChanged', (x) => events.push(x));
    await join(w.carol, second.id);
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(events.map((x) => [x.action, x.channelId, x.userId]), [
      ['left', lobby.id, w.carol.userId],
      ['joined', second.id, w.carol.userId],
    ]);
    assert.deepEqual(await voiceState(w.bob, [lobby.id, second.id]), { [lobby.id]: [w.alice.userId], [second.id]: [w.carol.userId] });

    // Leaving twice is harmless and announced once.
    await leave(w.carol, second.id);
    await leave(w.carol, second.id);
    await leave(w.alice, lobby.id);
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(events.slice(2).map((x) => [x.action, x.channelId, x.userId]), [
      ['left', second.id, w.carol.userId],
      ['left', lobby.id, w.alice.userId],
    ]);
    bob.off('VoiceStateChanged');
    assert.deepEqual(await voiceState(w.bob, [lobby.id, second.id]), { [lobby.id]: [], [second.id]: [] });
    await w.alice.ok('DELETE', `/servers/${w.server.id}/channels/${second.id}`);
  });

  it('a moderator can move a member who is in voice, and only then', async () => {
    const stage = await w.alice.ok('POST', `/servers/${w.server.id}/channels`, { name: 'Stage 2', type: 'voice', categoryId: null });
    const move = () => w.alice.call('PUT', `/servers/${w.server.id}/members/${w.carol.userId}/voice-channel`, { channelId: stage.id });
    await refused(move(), 400, 'moderation.move_target_member_not_in_voice');
    const carol = await connectHub(w.service.origin, w.carol.token, open);
    await join(w.carol, lobby.id);
    const asked = next(carol, 'VoiceChannelMoveRequested');
    assert.equal((await move()).status, 204);
    assert.deepEqual(await asked, { serverId: w.server.id, fromChannelId: lobby.id, toChannelId: stage.id });
    await leave(w.carol, lobby.id);
    await w.alice.ok('DELETE', `/servers/${w.server.id}/channels/${stage.id}`);
  });

  it('a member who is kicked or leaves the server is out of its voice room for the others', async () => {
    const alice = await connectHub(w.service.origin, w.alice.token, open);
    await alice.invoke('JoinServer', w.server.id);
    const leftBy = (id: string) => next(alice, 'VoiceStateChanged', (e) => e.action === 'left' && e.userId === id);

    // Kicked: no longer listed at once; the leave of their client is announced.
    await join(w.carol, lobby.id);
    await w.alice.ok('DELETE', `/servers/${w.server.id}/members/${w.carol.userId}`);
    assert.deepEqual(await voiceState(w.alice, [lobby.id]), { [lobby.id]: [] });
    const carolLeft = leftBy(w.carol.userId);
    await leave(w.carol, lobby.id);
    assert.equal((await carolLeft).channelId, lobby.id);

    // Leaving the server: the service announces it itself.
    await join(w.bob, lobby.id);
    const bobLeft = leftBy(w.bob.userId);
    await w.bob.ok('DELETE', `/servers/${w.server.id}/membership`);
    assert.equal((await bobLeft).channelId, lobby.id);
    assert.deepEqual(await voiceState(w.alice, [lobby.id]), { [lobby.id]: [] });
  });
});

describe('conversation calls', () => {
  it('join, participants, ping and leave reach the members; the call room is not a channel room', async () => {
    const call = await w.alice.ok('POST', '/conversations/group', { memberUserIds: [w.bob.userId], name: 'Standup' });
    const bob = await connectHub(w.service.origin, w.bob.token, open);
    const base = `/conversations/${call.id}/voice`;

    const joined = next(bob, 'ConversationVoiceStateChanged', (e) => e.action === 'joined');
    const ticket = await w.alice.ok('POST', `${base}/join`);
    assert.equal(ticket.canShareScreen, false);
    assert.deepEqual(verifiedClaims(ticket.token).video.room, `conversation-${call.id}`);
    assert.deepEqual(verifiedClaims(ticket.token).video.canPublishSources, ['microphone', 'camera']);
    const e = await joined;
    assert.equal(e.conversationId, call.id);
    assert.equal(e.userId, w.alice.userId);
    assert.deepEqual((await w.bob.ok('GET', `${base}/participants`)).map((p: any) => p.userId), [w.alice.userId]);

    const pinged = next(bob, 'ConversationVoicePingReceived');
    const notified = next(bob, 'NotificationCreated', (n) => n.type === 'conversation_voice_ping');
    await w.alice.ok('POST', `${base}/ping`);
    assert.deepEqual(await pinged, {
      conversationId: call.id, conversationName: 'Standup', actorUserId: w.alice.userId, actorDisplayName: e.displayName,
    });
    assert.equal((await notified).conversationId, call.id);

    const left = next(bob, 'ConversationVoiceStateChanged', (x) => x.action === 'left');
    await w.alice.ok('POST', `${base}/leave`);
    assert.equal((await left).userId, w.alice.userId);
    assert.deepEqual(await w.bob.ok('GET', `${base}/participants`), []);
  });

  it('refuses outsiders and calls across a block', async () => {
    const call = await w.alice.ok('POST', '/conversations/group', { memberUserIds: [w.bob.userId] });
    for (const [method, suffix] of [['POST', 'join'], ['POST', 'ping'], ['GET', 'participants']])
      await refused(w.stranger.call(method, `/conversations/${call.id}/voice/${suffix}`), 404, 'voice.conversation_not_found');
    const direct = await w.alice.ok('POST', `/conversations/direct/${w.stranger.userId}`);
    await w.stranger.ok('POST', '/friends/blocks', { targetUserId: w.alice.userId });
    await refused(w.alice.call('POST', `/conversations/${direct.id}/voice/join`), 403, 'voice.conversation_call_blocked');
    await refused(w.alice.call('POST', `/conversations/${direct.id}/voice/ping`), 403, 'voice.conversation_call_blocked');
  });
});
