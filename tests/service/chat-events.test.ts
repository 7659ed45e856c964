// Live chat events over the official SignalR client: what another user's
// REST calls make the hub deliver, and which groups a user may join.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { type HubConnection } from '@microsoft/signalr';
import { connectHub, nextEvent as next } from '../support/hub.ts';
import { world, type Client, type World } from './chat-helpers.ts';

let w: World;
const open: HubConnection[] = [];

before(async () => {
  w = await world();
});
after(async () => {
  await Promise.all(open.map((c) => c.stop()));
  await w?.service.stop();
});

const connect = (who: Client) => connectHub(w.service.origin, who.token, open);


describe('chat hub events', () => {
  it('delivers NewMessage, MessageUpdated, reactions and MessageDeleted for another user’s REST calls', async () => {
    const carol = await connect(w.carol);
    await carol.invoke('JoinServer', w.server.id);
    await carol.invoke('JoinChannel', w.general.id);

    const arrived = next(carol, 'NewMessage', (m) => m.content === 'hello over REST');
    const sent = await w.bob.ok('POST', `/channels/${w.general.id}/messages`, { content: 'hello over REST' });
    const m = await arrived;
    assert.equal(m.id, sent.id);
    assert.equal(m.channelId, w.general.id);
    assert.equal(m.authorId, w.bob.userId);

    const updated = next(carol, 'MessageUpdated', (x) => x.id === sent.id);
    await w.bob.ok('PATCH', `/channels/${w.general.id}/messages/${sent.id}`, { content: 'edited' });
    assert.equal((await updated).content, 'edited');

    const reacted = next(carol, 'MessageReactionUpdated', (x) => x.messageId === sent.id);
    await w.alice.ok('PUT', `/channels/${w.general.id}/messages/${sent.id}/reactions/me`, { unicodeEmoji: '🔥' });
    const r = await reacted;
    assert.equal(r.channelId, w.general.id);
    assert.deepEqual(r.reactions.map((x: any) => [x.key, x.count]), [['🔥', 1]]);

    const deleted = next(carol, 'MessageDeleted', (x) => x.messageId === sent.id);
    await w.bob.ok('DELETE', `/channels/${w.general.id}/messages/${sent.id}`);
    assert.deepEqual(await deleted, { messageId: sent.id, channelId: w.general.id });
  });

  it('announces structure changes to the server group', async () => {
    const carol = await connect(w.carol);
    await carol.invoke('JoinServer', w.server.id);
    const layout = next(carol, 'ChannelLayoutChanged');
    await w.alice.ok('POST', `/servers/${w.server.id}/channels`, { name: 'fresh', type: 'text', categoryId: null });
    assert.deepEqual(await layout, { serverId: w.server.id });
    const roles = next(carol, 'ServerRolesChanged');
    await w.alice.ok('POST', `/servers/${w.server.id}/roles`, {});
    assert.deepEqual(await roles, { serverId: w.server.id });
    const updated = next(carol, 'ServerUpdated');
    await w.alice.ok('PATCH', `/servers/${w.server.id}`, { name: 'Renamed Lounge' });
    assert.deepEqual(await updated, { serverId: w.server.id });
    const members = next(carol, 'ServerMembersChanged');
    await w.bob.ok('PUT', `/servers/${w.server.id}/members/me/nickname`, { nickname: 'Bobby' });
    assert.deepEqual(await members, { serverId: w.server.id });
  });

  it('refuses groups the user may not join and hides messages of hidden channels', async () => {
    const stranger = await connect(w.stranger);
    await assert.rejects(stranger.invoke('JoinServer', w.server.id));
    await assert.rejects(stranger.invoke('JoinChannel', w.general.id));

    const secret = await w.alice.ok('POST', `/servers/${w.server.id}/channels`, { name: 'secret', type: 'text', categoryId: null });
    await w.alice.ok('PUT', `/servers/${w.server.id}/channels/${secret.id}/permissions`, {
      overrides: [{ targetType: 'Everyone', targetRoleId: null, targetUserId: null, allowPermissions: [], denyPermissions: ['ViewChannel'] }],
    });
    const carol = await connect(w.carol);
    await assert.rejects(carol.invoke('JoinChannel', secret.id));
    let leaked = false;
    carol.on('NewMessage', (x: any) => {
      if (x.channelId === secret.id) leaked = true;
    });
    const seen = next(carol, 'NewMessage', (x) => x.content === 'for everyone');
    await w.alice.ok('POST', `/channels/${secret.id}/messages`, { content: 'for owners only' });
    await w.alice.ok('POST', `/channels/${w.general.id}/messages`, { content: 'for everyone' });
    await seen; // delivered in order, so the hidden one would have arrived by now
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(leaked, false);
  });

  it('stops channel events for a member who left', async () => {
    const carol = await connect(w.carol);
    await carol.invoke('JoinServer', w.server.id);
    await carol.invoke('JoinChannel', w.general.id);
    const bob = await connect(w.bob);
    await bob.invoke('JoinChannel', w.general.id);
    let heard = false;
    carol.on('MessageUpdated', () => {
      heard = true;
    });
    const removed = next(carol, 'ServerRemoved', (x) => x.serverId === w.server.id);
    await w.carol.ok('DELETE', `/servers/${w.server.id}/membership`);
    await removed;
    const m = await w.alice.ok('POST', `/channels/${w.general.id}/messages`, { content: 'after carol left' });
    const seen = next(bob, 'MessageUpdated', (x) => x.id === m.id);
    await w.alice.ok('PATCH', `/channels/${w.general.id}/messages/${m.id}`, { content: 'edited after' });
    await seen;
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(heard, false);
    await assert.rejects(carol.invoke('JoinChannel', w.general.id));
  });

  it('tells every member when the server is deleted', async () => {
    const own = await w.stranger.ok('POST', '/servers', { name: 'Doomed' });
    const conn = await connect(w.stranger);
    const removed = next(conn, 'ServerRemoved', (x) => x.serverId === own.id);
    await w.stranger.ok('DELETE', `/servers/${own.id}`);
    assert.deepEqual(await removed, { serverId: own.id });
  });
});
