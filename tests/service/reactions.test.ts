import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { refused, useWorld } from './chat-helpers.ts';

const w = useWorld();
let channelId: string;
// Suite hooks run after the world is up; the file's own hooks would race it.
const makeChannel = async () => {
  channelId ??= (await w.alice.ok('POST', `/servers/${w.server.id}/channels`, { name: 'reacting', type: 'text', categoryId: null })).id;
};

async function message(): Promise<string> {
  return (await w.alice.ok('POST', `/channels/${channelId}/messages`, { content: 'react to me' })).id;
}

describe('reactions', () => {
  before(makeChannel);
  it('counts reactions per emoji and marks the caller own', async () => {
    const id = await message();
    const base = `/channels/${channelId}/messages/${id}/reactions`;
    const first = await w.carol.ok('PUT', `${base}/me`, { unicodeEmoji: '👍' });
    assert.deepEqual(first.reactions, [
      { key: '👍', kind: 'unicode', unicodeEmoji: '👍', customEmoji: null, count: 1, reactedByCurrentUser: true },
    ]);
    await w.carol.ok('PUT', `${base}/me`, { unicodeEmoji: '👍' }); // repeated: still one
    const bob = await w.bob.ok('PUT', `${base}/me`, { unicodeEmoji: '👍' });
    assert.equal(bob.reactions[0].count, 2);
    const party = await w.bob.ok('PUT', `${base}/me`, { unicodeEmoji: '🎉' });
    assert.deepEqual(party.reactions.map((r: any) => [r.key, r.count]), [['👍', 2], ['🎉', 1]]);

    const details = await w.alice.ok('GET', `${base}/details?unicodeEmoji=${encodeURIComponent('👍')}`);
    assert.equal(details.reactions.length, 1);
    assert.deepEqual(details.reactions[0].users.map((u: any) => u.username), ['carol', 'bob']);
    assert.equal(details.reactions[0].users[0].isCurrentUser, false);

    const removed = await w.carol.ok('DELETE', `${base}/me`, { unicodeEmoji: '👍' });
    assert.deepEqual(removed.reactions.map((r: any) => [r.key, r.count, r.reactedByCurrentUser]), [['👍', 1, false], ['🎉', 1, false]]);
    const page = await w.carol.ok('GET', `/channels/${channelId}/messages`);
    assert.equal(page.messages.find((m: any) => m.id === id).reactions.length, 2);
  });

  it("removes another user's reaction and clears all only with the right to manage reactions", async () => {
    const id = await message();
    const base = `/channels/${channelId}/messages/${id}/reactions`;
    await w.carol.ok('PUT', `${base}/me`, { unicodeEmoji: '😀' });
    await refused(w.stranger.call('PUT', `${base}/me`, { unicodeEmoji: '😀' }), 404);
    await refused(w.carol.call('DELETE', `${base}/users/${w.bob.userId}`, { unicodeEmoji: '😀' }), 403, 'messages.operation_forbidden');
    await refused(w.carol.call('DELETE', base), 403);
    const after = await w.bob.ok('DELETE', `${base}/users/${w.carol.userId}`, { unicodeEmoji: '😀' });
    assert.deepEqual(after.reactions, []);
    await w.carol.ok('PUT', `${base}/me`, { unicodeEmoji: '😀' });
    await w.alice.ok('DELETE', base);
    const details = await w.alice.ok('GET', `${base}/details?unicodeEmoji=${encodeURIComponent('😀')}`);
    assert.deepEqual(details.reactions, []);
  });

  it('refuses reactions where AddReactions is denied', async () => {
    const id = await message();
    await w.alice.ok('PUT', `/servers/${w.server.id}/channels/${channelId}/permissions`, {
      overrides: [{ targetType: 'Everyone', targetRoleId: null, targetUserId: null, allowPermissions: [], denyPermissions: ['AddReactions'] }],
    });
    await refused(w.carol.call('PUT', `/channels/${channelId}/messages/${id}/reactions/me`, { unicodeEmoji: '👍' }), 403, 'messages.operation_forbidden');
    await w.alice.ok('PUT', `/servers/${w.server.id}/channels/${channelId}/permissions`, { overrides: [] });
  });

  it('refuses malformed reaction targets', async () => {
    const id = await message();
    const path = `/channels/${channelId}/messages/${id}/reactions/me`;
    for (const body of [{}, { unicodeEmoji: 'abc' }, { unicodeEmoji: '' }, { unicodeEmoji: 7 }, { unicodeEmoji: '👍 👍 👍 👍 👍' }])
      await refused(w.carol.call('PUT', path, body), 400, 'messages.request_invalid');
    await refused(w.carol.call('PUT', `/channels/${channelId}/messages/00000000-0000-4000-8000-000000000000/reactions/me`, { unicodeEmoji: '👍' }), 404);
    const page = await w.carol.ok('GET', `/channels/${channelId}/messages`);
    assert.deepEqual(page.messages.find((m: any) => m.id === id).reactions, []);
  });
});

describe('polls', () => {
  before(makeChannel);
  it('tallies votes, switches single-choice votes and closes', async () => {
    const poll = await w.alice.ok('POST', `/channels/${channelId}/messages`, {
      content: '',
      poll: { question: ' Lunch? ', options: ['Pizza', 'Soup', 'Salad'], multipleChoice: false, durationHours: null },
    });
    assert.equal(poll.poll.question, 'Lunch?');
    assert.equal(poll.poll.isClosed, false);
    assert.equal(poll.poll.closesAt, null);
    const [pizza, soup] = poll.poll.options;
    const path = `/channels/${channelId}/messages/${poll.id}/poll/votes`;
    await w.carol.ok('POST', path, { optionId: pizza.id });
    const switched = await w.carol.ok('POST', path, { optionId: soup.id });
    assert.deepEqual(switched.poll.options.map((o: any) => [o.label, o.voteCount, o.votedByCurrentUser]), [
      ['Pizza', 0, false], ['Soup', 1, true], ['Salad', 0, false],
    ]);
    const bob = await w.bob.ok('POST', path, { optionId: soup.id });
    assert.equal(bob.poll.totalVoters, 2);
    const withdrawn = await w.bob.ok('POST', path, { optionId: soup.id });
    assert.equal(withdrawn.poll.options[1].voteCount, 1);
    await refused(w.carol.call('POST', path, { optionId: '00000000-0000-4000-8000-000000000000' }), 400, 'messages.poll_option_invalid');
    const plain = await message();
    await refused(w.carol.call('POST', `/channels/${channelId}/messages/${plain}/poll/votes`, { optionId: pizza.id }), 404, 'messages.poll_not_found');

    const multi = await w.alice.ok('POST', `/channels/${channelId}/messages`, {
      content: '', poll: { question: 'Which days?', options: ['Mon', 'Tue'], multipleChoice: true, durationHours: 24 },
    });
    assert.ok(Date.parse(multi.poll.closesAt) > Date.now() + 23 * 3600_000);
    const mpath = `/channels/${channelId}/messages/${multi.id}/poll/votes`;
    await w.carol.ok('POST', mpath, { optionId: multi.poll.options[0].id });
    const both = await w.carol.ok('POST', mpath, { optionId: multi.poll.options[1].id });
    assert.deepEqual(both.poll.options.map((o: any) => o.voteCount), [1, 1]);
    assert.equal(both.poll.totalVoters, 1);
  });
});
