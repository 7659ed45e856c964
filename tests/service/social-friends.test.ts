// Friends, requests and blocks against the running service: the overview and
// search as each side sees them, refusals with their codes, and the hub events
// both people receive over the official SignalR client.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as signalR from '@microsoft/signalr';
import { api, registerUser, startService, type RunningService, type SignedIn } from '../support/service.ts';
import { connectHub } from '../support/hub.ts';

let svc: RunningService;
let ann: SignedIn;
let ben: SignedIn;
let cat: SignedIn;
const open: signalR.HubConnection[] = [];

before(async () => {
  svc = await startService();
  ann = await registerUser(svc, 'annfriend');
  ben = await registerUser(svc, 'benfriend');
  cat = await registerUser(svc, 'catfriend');
});
after(async () => {
  await Promise.all(open.map((c) => c.stop()));
  await svc?.stop();
});

const id = (u: SignedIn): string => u.user.id;
const overview = async (u: SignedIn) => (await api(svc, 'GET', '/friends', undefined, u.accessToken)).body;
async function searchState(u: SignedIn, q: string, target: SignedIn) {
  const res = await api(svc, 'GET', `/friends/search?q=${encodeURIComponent(q)}`, undefined, u.accessToken);
  assert.equal(res.status, 200);
  return res.body.find((r: any) => r.userId === id(target));
}

const connect = (who: SignedIn) => connectHub(svc.origin, who.accessToken, open);
function collect(conn: signalR.HubConnection, event: string): any[] {
  const seen: any[] = [];
  conn.on(event, (payload: any) => seen.push(payload));
  return seen;
}

test('a request moves from outgoing/incoming to friends on both sides, with events to both', async () => {
  const annHub = await connect(ann);
  const benHub = await connect(ben);
  const annUpdates = collect(annHub, 'FriendshipUpdated');
  const benUpdates = collect(benHub, 'FriendshipUpdated');

  const sent = await api(svc, 'POST', '/friends/requests', { targetUserId: id(ben) }, ann.accessToken);
  assert.equal(sent.status, 200, JSON.stringify(sent.body));
  const friendshipId = sent.body.friendshipId;

  const again = await api(svc, 'POST', '/friends/requests', { targetUserId: id(ben) }, ann.accessToken);
  assert.equal(again.body.code, 'friends.request_exists');

  const annView = await overview(ann);
  assert.equal(annView.outgoingRequests[0].friendshipId, friendshipId);
  assert.equal(annView.outgoingRequests[0].user.username, ben.user.username);
  const benView = await overview(ben);
  assert.equal(benView.incomingRequests[0].user.userId, id(ann));
  assert.equal(benView.incomingRequests[0].user.status, 'online'); // ann has a live hub connection

  const found = await searchState(ann, 'benfr', ben);
  assert.equal(found.relationshipState, 'outgoing');
  assert.equal(found.friendshipId, friendshipId);
  assert.equal((await searchState(ben, 'annfr', ann)).relationshipState, 'incoming');

  // Only the addressee may accept.
  const wrong = await api(svc, 'POST', `/friends/requests/${friendshipId}/accept`, undefined, ann.accessToken);
  assert.equal(wrong.status, 404);
  assert.equal(wrong.body.code, 'friends.request_not_found');
  const accepted = await api(svc, 'POST', `/friends/requests/${friendshipId}/accept`, undefined, ben.accessToken);
  assert.equal(accepted.status, 200);

  const friends = (await overview(ann)).friends;
  assert.equal(friends.length, 1);
  assert.equal(friends[0].userId, id(ben));
  assert.ok(friends[0].friendsSince);
  assert.equal((await overview(ann)).outgoingRequests.length, 0);
  assert.equal((await searchState(ben, 'annfriend', ann)).relationshipState, 'friends');

  await annHub.invoke('Ping');
  await benHub.invoke('Ping');
  assert.equal(annUpdates.length, 2, 'request and acceptance');
  assert.equal(benUpdates.length, 2);
  assert.equal(benUpdates[1].friendshipId, friendshipId);

  // Removing tells each side who is gone.
  const annRemoved = collect(annHub, 'FriendshipRemoved');
  const benRemoved = collect(benHub, 'FriendshipRemoved');
  assert.equal((await api(svc, 'DELETE', `/friends/${id(ben)}`, undefined, ann.accessToken)).status, 204);
  await annHub.invoke('Ping');
  await benHub.invoke('Ping');
  assert.deepEqual(annRemoved, [{ userId: id(ben) }]);
  assert.deepEqual(benRemoved, [{ userId: id(ann) }]);
  assert.equal((await overview(ben)).friends.length, 0);
  const gone = await api(svc, 'DELETE', `/friends/${id(ben)}`, undefined, ann.accessToken);
  assert.equal(gone.body.code, 'friends.friend_not_found');
});

test('reject is shown only to the asker, who may ask again; cancel is for the asker only', async () => {
  const sent = await api(svc, 'POST', '/friends/requests', { targetUserId: id(cat) }, ann.accessToken);
  const fid = sent.body.friendshipId;
  assert.equal((await api(svc, 'DELETE', `/friends/requests/${fid}`, undefined, cat.accessToken)).status, 404);
  assert.equal((await api(svc, 'POST', `/friends/requests/${fid}/reject`, undefined, cat.accessToken)).status, 204);
  assert.equal((await searchState(ann, 'catfriend', cat)).relationshipState, 'rejected');
  assert.equal((await searchState(cat, 'annfriend', ann)).relationshipState, 'none');
  assert.equal((await overview(cat)).incomingRequests.length, 0);

  // Asking again, from the other side this time, starts a fresh request.
  const back = await api(svc, 'POST', '/friends/requests', { targetUserId: id(ann) }, cat.accessToken);
  assert.equal(back.body.status, 'pending');
  assert.equal((await searchState(ann, 'catfriend', cat)).relationshipState, 'incoming');
  assert.equal((await api(svc, 'DELETE', `/friends/requests/${back.body.friendshipId}`, undefined, cat.accessToken)).status, 204);
  assert.equal((await searchState(ann, 'catfriend', cat)).relationshipState, 'none');
});

test('bad targets and search input are refused or harmless', async () => {
  const cases: [unknown, number, string][] = [
    [{ targetUserId: id(ann) }, 400, 'friends.target_invalid'],
    [{ targetUserId: '00000000-0000-4000-8000-000000000000' }, 404, 'friends.user_not_found'],
    [{}, 400, 'common.request_invalid'],
  ];
  for (const [body, status, code] of cases) {
    for (const path of ['/friends/requests', '/friends/blocks']) {
      const res = await api(svc, 'POST', path, body, ann.accessToken);
      assert.equal(res.status, status, `${path} ${JSON.stringify(body)}`);
      assert.equal(res.body.code, code);
    }
  }
  // Too short lists nobody; LIKE wildcards are literal; the caller is never listed.
  assert.deepEqual((await api(svc, 'GET', '/friends/search?q=a', undefined, ann.accessToken)).body, []);
  assert.deepEqual((await api(svc, 'GET', '/friends/search?q=%25%25', undefined, ann.accessToken)).body, []);
  assert.equal(await searchState(ann, 'annfriend', ann), undefined);
});

test('a block ends the friendship, stops requests both ways and shows on both overviews', async () => {
  const req = await api(svc, 'POST', '/friends/requests', { targetUserId: id(cat) }, ben.accessToken);
  await api(svc, 'POST', `/friends/requests/${req.body.friendshipId}/accept`, undefined, cat.accessToken);
  const catHub = await connect(cat);
  const blockEvents = collect(catHub, 'UserBlockUpdated');
  const removed = collect(catHub, 'FriendshipRemoved');

  assert.equal((await api(svc, 'POST', '/friends/blocks', { targetUserId: id(cat) }, ben.accessToken)).status, 200);
  await catHub.invoke('Ping');
  assert.deepEqual(removed, [{ userId: id(ben) }]);
  assert.equal(blockEvents.length, 1);

  const benView = await overview(ben);
  assert.equal(benView.friends.length, 0);
  assert.deepEqual(benView.blockedUsers.map((u: any) => u.userId), [id(cat)]);
  assert.deepEqual((await overview(cat)).blockedByUsers.map((u: any) => u.userId), [id(ben)]);
  assert.equal((await searchState(cat, 'benfriend', ben)).relationshipState, 'blocked');

  for (const [from, to] of [[ben, cat], [cat, ben]] as const) {
    const res = await api(svc, 'POST', '/friends/requests', { targetUserId: id(to) }, from.accessToken);
    assert.equal(res.status, 403);
    assert.equal(res.body.code, 'friends.request_blocked');
  }

  assert.equal((await api(svc, 'DELETE', `/friends/blocks/${id(cat)}`, undefined, ben.accessToken)).status, 204);
  assert.equal((await overview(cat)).blockedByUsers.length, 0);
  assert.equal((await searchState(cat, 'benfriend', ben)).relationshipState, 'none');
  const after = await api(svc, 'POST', '/friends/requests', { targetUserId: id(ben) }, cat.accessToken);
  assert.equal(after.status, 200);
});
