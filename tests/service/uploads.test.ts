// Uploads end to end: an upload session, the presigned multipart POST to our
// own object storage (fields, then the file), completion, and reading the
// file back; the size limit and signature checks on the way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac, randomUUID } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { api, registerUser, startService, type RunningService, type SignedIn } from '../support/service.ts';

let svc: RunningService;
let user: SignedIn;
before(async () => {
  svc = await startService();
  user = await registerUser(svc, 'uploader');
});
after(async () => {
  await svc?.stop();
});

const PNG = Buffer.from(
  '89504e470d0a1a0a0000000d4948445200000001000000010806000000' + '1f15c4890000000d4944415478da63f8cfc0f01f0005000201e2b1d4a80000000049454e44ae426082',
  'hex',
);

async function session(body: Record<string, unknown>) {
  return api(svc, 'POST', '/users/me/avatar/upload-session', body, user.accessToken);
}

/** POSTs the session's fields in order, then the file, as a browser form would. */
async function post(uploadUrl: string, fields: Record<string, string>, file: Buffer, fileName = 'avatar.png') {
  const form = new FormData();
  for (const [name, value] of Object.entries(fields)) form.append(name, value);
  form.append('file', new Blob([file], { type: 'image/png' }), fileName);
  return fetch(uploadUrl, { method: 'POST', body: form });
}

test('avatar: session, upload, complete, and the file served back', async () => {
  const s = await session({ fileName: 'avatar.png', contentType: 'image/png', size: PNG.length });
  assert.equal(s.status, 200, JSON.stringify(s.body));
  assert.deepEqual(Object.keys(s.body).sort(), ['fields', 'objectKey', 'publicUrl', 'uploadUrl']);
  assert.equal(s.body.fields.key, s.body.objectKey);
  assert.ok(s.body.uploadUrl.startsWith(svc.origin));

  // Completing before the file arrived is refused.
  const early = await api(svc, 'POST', '/users/me/avatar/complete', { objectKey: s.body.objectKey }, user.accessToken);
  assert.equal(early.status, 400);

  const uploaded = await post(s.body.uploadUrl, s.body.fields, PNG);
  assert.equal(uploaded.status, 204);
  const done = await api(svc, 'POST', '/users/me/avatar/complete', { objectKey: s.body.objectKey }, user.accessToken);
  assert.equal(done.status, 200);
  assert.equal(done.body.avatarUrl, s.body.publicUrl);

  const file = await fetch(done.body.avatarUrl);
  assert.equal(file.status, 200);
  assert.equal(file.headers.get('content-type'), 'image/png');
  assert.deepEqual(Buffer.from(await file.arrayBuffer()), PNG);

  // Another user cannot claim this upload as their own avatar.
  const other = await registerUser(svc, 'thief');
  const claim = await api(svc, 'POST', '/users/me/avatar/complete', { objectKey: s.body.objectKey }, other.accessToken);
  assert.equal(claim.status, 400);

  const removed = await api(svc, 'DELETE', '/users/me/avatar', undefined, user.accessToken);
  assert.equal(removed.body.avatarUrl, null);
  assert.equal((await fetch(s.body.publicUrl)).status, 404);
});

test('session requests are validated', async () => {
  const cases: [string, Record<string, unknown>][] = [
    ['no name', { contentType: 'image/png', size: 10 }],
    ['blank name', { fileName: '  ', contentType: 'image/png', size: 10 }],
    ['empty file', { fileName: 'a.png', contentType: 'image/png', size: 0 }],
    ['over 25 MiB', { fileName: 'a.png', contentType: 'image/png', size: 25 * 1024 * 1024 + 1 }],
    ['size as text', { fileName: 'a.png', contentType: 'image/png', size: '10' }],
    ['not an image', { fileName: 'a.html', contentType: 'text/html', size: 10 }],
  ];
  for (const [why, body] of cases) {
    const res = await session(body);
    assert.equal(res.status, 400, why);
    assert.equal(typeof res.body.code, 'string', why);
  }
  assert.equal((await api(svc, 'POST', '/users/me/avatar/upload-session', { fileName: 'a.png', contentType: 'image/png', size: 1 })).status, 401);
});

test('a file over 25 MiB is answered 413 and the session stays usable', async () => {
  const s = await session({ fileName: 'big.png', contentType: 'image/png', size: 25 * 1024 * 1024 });
  const tooBig = await post(s.body.uploadUrl, s.body.fields, Buffer.alloc(25 * 1024 * 1024 + 1, 1));
  assert.equal(tooBig.status, 413);
  // Far beyond the limit the body is not even read, and still answered 413.
  const huge = await post(s.body.uploadUrl, s.body.fields, Buffer.alloc(40 * 1024 * 1024, 1));
  assert.equal(huge.status, 413);
  const exact = await post(s.body.uploadUrl, s.body.fields, Buffer.alloc(25 * 1024 * 1024, 1));
  assert.equal(exact.status, 204);
});

test('tampered, expired and unknown uploads are refused', async () => {
  const s = await session({ fileName: 'a.png', contentType: 'image/png', size: PNG.length });
  const fields = s.body.fields as Record<string, string>;

  const forged = await post(s.body.uploadUrl, { ...fields, key: `avatars/${randomUUID()}` }, PNG);
  assert.equal(forged.status, 403);
  const badSignature = await post(s.body.uploadUrl, { ...fields, 'x-vesmoro-signature': '0'.repeat(64) }, PNG);
  assert.equal(badSignature.status, 403);

  // A policy that expired, signed with the service's own key (read from its data folder).
  const secrets = JSON.parse(await readFile(path.join(svc.dataDir, 'secrets.json'), 'utf8'));
  const key = Buffer.from(secrets.storageKey.replace(/-/g, '+').replace(/_/g, '/'), 'base64');
  const policy = Buffer.from(
    JSON.stringify({ key: fields.key, contentType: 'image/png', maxBytes: 1000, expires: Math.floor(Date.now() / 1000) - 5 }),
  ).toString('base64');
  const signature = createHmac('sha256', key).update(`upload\n${policy}`).digest('hex');
  const expired = await post(s.body.uploadUrl, { ...fields, policy, 'x-vesmoro-signature': signature }, PNG);
  assert.equal(expired.status, 403);
  assert.equal((await expired.json()).code, 'storage.signature_expired');

  // Without the fields, or with the file first, the form is refused.
  assert.equal((await post(s.body.uploadUrl, {}, PNG)).status, 403);
  const fileFirst = new FormData();
  fileFirst.append('file', new Blob([PNG]), 'a.png');
  for (const [k, v] of Object.entries(fields)) fileFirst.append(k, v);
  assert.equal((await fetch(s.body.uploadUrl, { method: 'POST', body: fileFirst })).status, 400);

  assert.equal((await post(s.body.uploadUrl, fields, PNG)).status, 204);
  assert.equal((await post(s.body.uploadUrl, fields, PNG)).status, 409);
  assert.equal((await fetch(`${svc.origin}/storage/objects/avatars/${randomUUID()}`)).status, 404);
  assert.equal((await fetch(`${svc.origin}/storage/objects/attachments/${randomUUID()}`)).status, 403);
});

test('uploads nothing names are removed after their keeping time; one a profile names stays', async () => {
  // Ten seconds: the kept avatar must be uploaded and completed within it, even on a busy machine.
  const short = await startService({ extraArgs: ['--upload-cleanup-seconds', '10'] });
  try {
    const me = await registerUser(short, 'sweeper');
    const start = (fileName: string) =>
      api(short, 'POST', '/users/me/avatar/upload-session', { fileName, contentType: 'image/png', size: PNG.length }, me.accessToken);
    const complete = (objectKey: string) => api(short, 'POST', '/users/me/avatar/complete', { objectKey }, me.accessToken);

    const kept = (await start('kept.png')).body;
    assert.equal((await post(kept.uploadUrl, kept.fields, PNG)).status, 204);
    assert.equal((await complete(kept.objectKey)).status, 200);
    const abandoned = (await start('abandoned.png')).body;
    assert.equal((await post(abandoned.uploadUrl, abandoned.fields, PNG)).status, 204);
    assert.equal((await fetch(abandoned.publicUrl)).status, 200);

    // Each new upload session sweeps; start them until the abandoned file is gone.
    const deadline = Date.now() + 40000;
    while ((await fetch(abandoned.publicUrl)).status !== 404) {
      assert.ok(Date.now() < deadline, 'the abandoned upload was never removed');
      assert.equal((await start('next.png')).status, 200);
      await new Promise((r) => setTimeout(r, 500));
    }
    assert.equal((await fetch(kept.publicUrl)).status, 200, 'the avatar in use stays');
    assert.equal((await complete(abandoned.objectKey)).status, 400);
  } finally {
    await short.stop();
  }
});
