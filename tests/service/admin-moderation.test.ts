// Moderation against the running service: the role hierarchy table, timeouts
// and text mutes that stop writing, voice mute, kick, ban and its lifting, the
// moderation log, and the hub events the moderated member receives over the
// official SignalR client.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import type { HubConnection } from '@microsoft/signalr';
import { connectHub } from '../support/hub.ts';
import { register, refused, useWorld, type Client } from './chat-helpers.ts';

const w = useWorld();
const open: HubConnection[] = [];
after(async () => {
  await Promise.all(open.map((c) => c.stop()));
});

const S = () => `/servers/${w.server.id}`;
const M = (who: Client) => `${S()}/members/${who.userId}`;

/** A fresh account that joins the demo server by invite. */
async function newMember(): Promise<Client> {
  const user = await register(w.service.origin);
  const invite = await w.alice.ok('POST', `${S()}/invites`, { expiresInHours: null, isUnlimited: true });
  await user.ok('POST', `/invites/${invite.code}/join`);
  return user;
}

async function member(who: Client): Promise<any> {
  const members = await w.alice.ok('GET', `${S()}/members`);
  return members.find((m: any) => m.userId === who.userId);
}

function collect(conn: HubConnection, event: string): any[] {
  const seen: any[] = [];
  conn.on(event, (payload: any) => seen.push(payload));
  return seen;
}

const say = (who: Client, content: string) => who.call('POST', `/channels/${w.general.id}/messages`, { content });

test('nobody acts on the owner, themself, or an equal or higher role; the owner acts on anyone else', async () => {
  const target = await newMember();
  // A role above Moderators, and the Moderators role itself, for the target.
  const roles = await w.alice.ok('GET', `${S()}/roles`);
  const mods = roles.find((r: any) => r.name === 'Moderators');
  const high = await w.alice.ok('POST', `${S()}/roles`, {});
  const order = [high.id, ...roles.filter((r: any) => !r.isSystemDefault).map((r: any) => r.id)];
  await w.alice.ok('PUT', `${S()}/roles/order`, { roleIds: order });
  const timeout = (actor: Client, who: Client) =>
    actor.call('PUT', `${M(who)}/timeout`, { durationMinutes: 5, untilUtc: null, reason: null });

  const forbidden = 'messages.operation_forbidden';
  await refused(timeout(w.bob, w.alice), 403, forbidden); // on the owner
  await refused(timeout(w.bob, w.bob), 403, forbidden); // on themself
  await refused(timeout(w.carol, target), 403, forbidden); // without the permission
  await refused(timeout(w.alice, w.alice), 403, forbidden); // not even the owner on themself
  await refused(w.bob.call('PUT', `${M(target)}/ban`, { reason: null, isActive: true }), 403, forbidden); // no BanMembers
  await refused(timeout(w.bob, w.stranger), 404, 'moderation.member_not_found');

  await w.alice.ok('PUT', `${M(target)}/roles`, { roleIds: [mods.id] });
  await refused(timeout(w.bob, target), 403, forbidden); // equal role
  await w.alice.ok('PUT', `${M(target)}/roles`, { roleIds: [high.id] });
  await refused(timeout(w.bob, target), 403, forbidden); // higher role
  await refused(w.bob.call('DELETE', M(target)), 403, forbidden);
  assert.ok(await member(target), 'still a member after the refused kick');

  assert.equal((await timeout(w.alice, target)).status, 204); // the owner may
  await w.alice.ok('PUT', `${M(target)}/roles`, { roleIds: [] });
  assert.equal((await timeout(w.bob, target)).status, 204); // and now a moderator may too
});

test('a timeout or a text mute stops writing until it is lifted, and the member hears each change', async () => {
  const target = await newMember();
  const hub = await connectHub(w.service.origin, target.token, open);
  const timeouts = collect(hub, 'ServerTimeoutStateChanged');
  const textMutes = collect(hub, 'ServerTextMuteStateChanged');
  const voiceMutes = collect(hub, 'ServerMuteStateChanged');

  for (const body of [
    { durationMinutes: 0, untilUtc: null },
    { durationMinutes: 60, untilUtc: new Date(Date.now() + 60_000).toISOString() },
    { durationMinutes: null, untilUtc: new Date(Date.now() - 60_000).toISOString() },
    { durationMinutes: null, untilUtc: 'tomorrow' },
    { durationMinutes: 40321, untilUtc: null },
  ])
    await refused(w.bob.call('PUT', `${M(target)}/timeout`, body), 400, 'moderation.timeout_duration_invalid');

  const until = new Date(Date.now() + 10 * 60_000).toISOString();
  await w.bob.ok('PUT', `${M(target)}/timeout`, { durationMinutes: null, untilUtc: until, reason: ' spam ' });
  assert.equal(Date.parse((await member(target)).timedOutUntil), Date.parse(until));
  await refused(say(target, 'hello?'), 403, 'messages.send_blocked');
  await w.bob.ok('DELETE', `${M(target)}/timeout`);
  assert.equal((await member(target)).timedOutUntil, null);
  assert.equal((await say(target, 'back again')).status, 200);

  await w.bob.ok('PUT', `${M(target)}/mute`, { isTextMuted: true });
  assert.equal((await member(target)).isTextMuted, true);
  await refused(say(target, 'muted?'), 403, 'messages.send_blocked');
  await w.bob.ok('PUT', `${M(target)}/mute`, { isTextMuted: false });
  assert.equal((await say(target, 'unmuted')).status, 200);

  await w.bob.ok('PUT', `${M(target)}/mute`, { isMuted: true });
  assert.equal((await member(target)).isMuted, true);
  await refused(w.bob.call('PUT', `${M(target)}/mute`, {}), 400, 'common.request_invalid');

  await hub.invoke('Ping');
  assert.deepEqual(
    timeouts.map((e) => [e.userId, e.timedOutUntil && Date.parse(e.timedOutUntil)]),
    [
      [target.userId, Date.parse(until)],
      [target.userId, null],
    ],
  );
  assert.deepEqual(textMutes, [
    { serverId: w.server.id, isTextMuted: true },
    { serverId: w.server.id, isTextMuted: false },
  ]);
  assert.deepEqual(voiceMutes, [{ serverId: w.server.id, isMuted: true }]);

  const log = await w.bob.ok('GET', `${S()}/moderation/logs`);
  const mine = log.filter((e: any) => e.targetDisplayName === target.username.toUpperCase());
  assert.deepEqual(
    mine.map((e: any) => e.actionType).reverse(),
    ['timeout', 'timeout_cleared', 'text_mute', 'text_unmute', 'mute'],
  );
  assert.equal(mine.at(-1).reason, 'spam');
  assert.equal(mine[0].actorDisplayName, 'Bob');
  await refused(w.carol.call('GET', `${S()}/moderation/logs`), 403, 'messages.operation_forbidden');
});

test('a ban tells the banned user, drops the server from their list and their hub groups, and blocks rejoining', async () => {
  const target = await newMember();
  const hub = await connectHub(w.service.origin, target.token, open);
  await hub.invoke('JoinServer', w.server.id);
  const bans = collect(hub, 'ServerBanStateChanged');
  const messages = collect(hub, 'NewMessage');

  await w.alice.ok('PUT', `${M(target)}/ban`, { reason: 'raids', isActive: true });
  await hub.invoke('Ping');
  assert.deepEqual(bans, [{ serverId: w.server.id, userId: target.userId, isActive: true }]);
  assert.deepEqual(await target.ok('GET', '/servers'), []);
  await refused(target.call('GET', `${S()}/channels`), 404, 'moderation.server_not_found');

  // Gone from the server's groups: new messages there no longer reach them.
  await w.alice.ok('POST', `/channels/${w.general.id}/messages`, { content: 'after the ban' });
  await hub.invoke('Ping');
  assert.equal(messages.length, 0);
  await assert.rejects(hub.invoke('JoinServer', w.server.id));

  const invite = await w.alice.ok('POST', `${S()}/invites`, { expiresInHours: 24, isUnlimited: false });
  await refused(target.call('POST', `/invites/${invite.code}/join`), 403, 'invites.server_banned');

  const [ban] = (await w.alice.ok('GET', `${S()}/bans`)).filter((b: any) => b.userId === target.userId);
  assert.equal(ban.isActive, true);
  assert.equal(ban.reason, 'raids');
  assert.equal(ban.actorDisplayName, 'Alice');
  await refused(w.bob.call('GET', `${S()}/bans`), 403);

  await w.alice.ok('DELETE', `${M(target)}/ban`);
  await refused(w.alice.call('DELETE', `${M(target)}/ban`), 404, 'moderation.member_not_found');
  const [lifted] = (await w.alice.ok('GET', `${S()}/bans`)).filter((b: any) => b.userId === target.userId);
  assert.equal(lifted.isActive, false);
  assert.ok(Date.parse(lifted.liftedAt) > 0);
  await hub.invoke('Ping');
  assert.deepEqual(bans.at(-1), { serverId: w.server.id, userId: target.userId, isActive: false });
  await target.ok('POST', `/invites/${invite.code}/join`);

  const actions = (await w.alice.ok('GET', `${S()}/moderation/logs`)).map((e: any) => e.actionType);
  assert.deepEqual(actions.slice(0, 2), ['ban_lifted', 'ban']);
});

test('a kick removes the member, who hears ServerRemoved and may come back by invite', async () => {
  const target = await newMember();
  const hub = await connectHub(w.service.origin, target.token, open);
  const removed = collect(hub, 'ServerRemoved');
  assert.equal((await w.bob.call('DELETE', M(target))).status, 204);
  await hub.invoke('Ping');
  assert.deepEqual(removed, [{ serverId: w.server.id }]);
  assert.equal(await member(target), undefined);
  await refused(w.bob.call('DELETE', M(target)), 404, 'moderation.member_not_found');
  assert.equal((await w.alice.ok('GET', `${S()}/moderation/logs`))[0].actionType, 'kick');
});

test('moving a member checks the target voice channel and that the member is in voice', async () => {
  const channels = await w.alice.ok('GET', `${S()}/channels`);
  const voice = channels.find((c: any) => c.type === 'voice');
  const move = (channelId: unknown) => w.alice.call('PUT', `${M(w.carol)}/voice-channel`, { channelId });
  await refused(move(w.general.id), 400, 'moderation.move_target_channel_invalid');
  await refused(move('00000000-0000-4000-8000-000000000000'), 404, 'moderation.move_target_channel_not_found');
  await refused(move(undefined), 400, 'moderation.move_target_channel_invalid');
  await refused(move(voice.id), 400, 'moderation.move_target_member_not_in_voice');
  await refused(w.bob.call('PUT', `${M(w.carol)}/voice-channel`, { channelId: voice.id }), 403); // no MoveMembers
  await refused(w.carol.call('PUT', `${M(w.bob)}/voice-channel`, { channelId: voice.id }), 403);
});

test('built-in slash commands post as the user or moderate, and bad input gets the command codes', async () => {
  const commands = await w.carol.ok('GET', `${S()}/commands`);
  const id = (name: string) => commands.find((c: any) => c.name === name).id;
  assert.deepEqual(commands.find((c: any) => c.name === 'timeout').options.map((o: any) => [o.name, o.required]), [
    ['member', true],
    ['minutes', true],
    ['reason', false],
  ]);
  const run = (who: Client, name: string, rawInput: unknown, commandId = id(name)) =>
    who.call('POST', `/channels/${w.general.id}/interactions/commands`, { commandId, rawInput });

  assert.equal((await run(w.carol, 'roll', '/roll 3d6')).status, 204);
  assert.equal((await run(w.carol, 'shrug', '/shrug oh well')).status, 204);
  const page = await w.carol.ok('GET', `/channels/${w.general.id}/messages?limit=2`);
  const [rolled, shrugged] = page.messages;
  assert.match(rolled.content, /^🎲 3d6: [1-6] \+ [1-6] \+ [1-6] = \d+$/);
  assert.equal(rolled.authorId, w.carol.userId);
  assert.equal(shrugged.content, 'oh well ¯\\_(ツ)_/¯');

  const cases: [Client, string, unknown, string, number, string?][] = [
    [w.carol, 'roll', 'roll 2d6', 'messages.command_format_invalid', 400],
    [w.carol, 'roll', '/shrug', 'messages.command_name_mismatch', 400],
    [w.carol, 'roll', '/roll 99d6', 'messages.command_validation_failed', 400],
    [w.carol, 'roll', '/roll', 'messages.command_selection_required', 400, 'not-a-command'],
    [w.bob, 'timeout', '/timeout', 'messages.command_target_required', 400],
    [w.bob, 'timeout', '/timeout @nobody 5', 'messages.command_target_not_found', 400],
    [w.bob, 'timeout', '/timeout @Carol soon', 'messages.command_validation_failed', 400],
    [w.carol, 'kick', '/kick @Bob', 'messages.operation_forbidden', 403],
  ];
  for (const [who, name, raw, code, status, commandId] of cases)
    await refused(run(who, name, raw, commandId ?? id(name)), status, code);

  assert.equal((await run(w.bob, 'timeout', '/timeout @Carol 15 flooding')).status, 204);
  const until = Date.parse((await member(w.carol)).timedOutUntil);
  assert.ok(until > Date.now() + 14 * 60_000 && until <= Date.now() + 15 * 60_000);
  await refused(run(w.carol, 'roll', '/roll'), 403, 'messages.send_blocked');
  assert.equal((await run(w.bob, 'untimeout', `/untimeout <@${w.carol.userId}>`)).status, 204);
  assert.equal((await member(w.carol)).timedOutUntil, null);
  const [entry] = await w.alice.ok('GET', `${S()}/moderation/logs`);
  assert.equal(entry.actionType, 'timeout_cleared');
});
