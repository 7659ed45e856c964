// vesmoro-media with a Janus that hangs while it still holds its socket (the
// process stopped): the keep-alive goes unanswered, the call in progress is
// ended, a join waiting for its room is refused instead of left hanging, and
// Janus is started afresh. Real Janus and Chromium pages in the media lab.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { hasEvent, joinRoom as join, mediaBinary, startMediaLab, until, type MediaLab, type Page } from '../support/media.ts';

const canRun = process.getuid?.() === 0 && existsSync(mediaBinary());

describe('vesmoro-media and a hung Janus', { skip: canRun ? false : 'needs root and a built vesmoro-media' }, () => {
  let lab: MediaLab;
  let alice: Page, bob: Page;

  before(async () => {
    lab = await startMediaLab({ mediaArgs: ['--janus-keepalive-seconds', '2'] });
    [alice, bob] = [await lab.newPage(), await lab.newPage()];
  });
  after(async () => {
    await lab?.stop();
  });

  test('a hung Janus is noticed: the call ends, a join in flight is refused, and joins work again', async () => {
    assert.equal(await join(alice, lab.url, lab.token({ room: 'talk', identity: 'alice' })), 'ok');
    const pid = lab.janusPid();
    process.kill(pid, 'SIGSTOP');
    try {
      // Bob's room does not exist yet: his join waits on Janus to create it.
      const bobJoin = join(bob, lab.url, lab.token({ room: 'fresh', identity: 'bob' }), { mic: false });
      await until('the keep-alive goes unanswered', async () => /janus did not answer a keep-alive/.test(lab.log()), 30000);
      assert.match(await bobJoin, /^error:/);
      assert.match(lab.log(), /join of bob refused/);
      await hasEvent(alice, 'room-disconnected:15');
    } finally {
      // Normally Janus is gone by now; a failed check must not leave it stopped.
      try {
        process.kill(pid, 'SIGCONT');
      } catch {
        // already ended
      }
    }
    await lab.janusReadyCount(2, 30000);
    assert.notEqual(lab.janusPid(), pid);
    assert.equal(await join(bob, lab.url, lab.token({ room: 'fresh', identity: 'bob' }), { mic: false }), 'ok');
  });

  test('Janus dying while a join waits for its room refuses that join', async () => {
    const pid = lab.janusPid();
    process.kill(pid, 'SIGSTOP');
    const carolJoin = join(alice, lab.url, lab.token({ room: 'another', identity: 'carol' }), { mic: false });
    await new Promise((r) => setTimeout(r, 300));
    process.kill(pid, 'SIGKILL');
    assert.match(await carolJoin, /^error:/);
    assert.match(lab.log(), /join of carol refused/);
    await lab.janusReadyCount(3, 30000);
  });
});
