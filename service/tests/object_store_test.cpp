/*
 * Drives the object store through a whole upload: a session hands out signed form fields, the
 * fields come back with the file in a multipart post, and the stored object is read through a
 * signed or public address. Requests are built by hand and passed straight to the store, so no
 * router or server runs. Each test gets its own database, object folder and user, and the refusal
 * tests change one part of an otherwise good request to see which status it gives.
 */
#include <gtest/gtest.h>

#include "auth/accounts.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "storage/object_store.h"
#include "store/migrations.h"
#include "temp_dir.h"

using namespace vesmoro;
using nlohmann::json;
using storage::UploadKind;

namespace {
const std::string kBoundary = "----vesmoro";

// Puts the fields first and the file part last, then closes with the final delimiter. Each field
// value must be a JSON string, since get<std::string>() throws on other types. The delimiter lines
// carry two dashes more than kBoundary itself.
std::string form(const json& fields, const std::string& file, const std::string& fileName = "a.png") {
  std::string body;
  for (const auto& [name, value] : fields.items())
    body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
            value.get<std::string>() + "\r\n";
  body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
          "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file + "\r\n--" + kBoundary + "--\r\n";
  return body;
}

http::Request upload(const std::string& body) {
  http::Request r;
  r.method = "POST";
  r.path = "/storage/upload";
  r.headers["content-type"] = "multipart/form-data; boundary=" + kBoundary;
  r.body = body;
  return r;
}

http::Request get(const std::string& url) {
  const auto path = url.substr(url.find("/storage/"));
  http::Request r;
  r.method = "GET";
  const auto q = path.find('?');
  r.path = path.substr(0, q);
  if (q != std::string::npos) r.query = http::parseQuery(path.substr(q + 1));
  const auto parts = path.substr(0, q);
  const auto id = parts.substr(parts.rfind('/') + 1);
  const auto rest = parts.substr(0, parts.rfind('/'));
  r.params = {{"kind", rest.substr(rest.rfind('/') + 1)}, {"id", id}};
  return r;
}

// Refusals arrive as an error rather than a response, so both forms are reduced to one number that
// tests can compare.
int status(const http::HandlerResult& r) { return r ? r->status : r.error().status; }
}  // namespace

class ObjectStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_unique<store::Db>(dir.path() / "db.sqlite");
    store::applyMigrations(*db, store::embeddedMigrations());
    objects = std::make_unique<storage::ObjectStore>(*db, dir.path() / "objects", "signing-key-of-enough-length!!",
                                                     "http://127.0.0.1:9");
    auth::Accounts accounts(*db, [](const std::string& k) { return k; });
    userId = accounts.create({"owner", "owner@example.test", "", "password123"})->id;
  }

  // The default size of 5 matches the "hello" body. EXPECT is used because ASSERT returns without
  // a value and would not compile in a function that returns json.
  json session(UploadKind kind = UploadKind::Attachment, std::int64_t size = 5, const std::string& type = "image/png") {
    auto s = objects->createUploadSession({kind, userId, std::nullopt, "pic.png", type, size, std::nullopt});
    EXPECT_TRUE(s);
    return s ? *s : json();
  }

  // Members are destroyed in reverse order, so the store goes first, then the database, and the
  // folder holding their files is removed last. Keep dir declared above both.
  test_support::TempDir dir;
  std::unique_ptr<store::Db> db;
  std::unique_ptr<storage::ObjectStore> objects;
  std::string userId;
};

TEST_F(ObjectStoreTest, SessionHasThePresignedPostShapeWithFieldsInOrder) {
  auto s = session();
  EXPECT_EQ(s["uploadUrl"], "http://127.0.0.1:9/storage/upload");
  EXPECT_TRUE(s["objectKey"].get<std::string>().rfind("attachments/", 0) == 0);
  std::vector<std::string> names;
  for (const auto& [name, value] : s["fields"].items()) names.push_back(name);
  // A json object iterates in byte order of its keys, so the capital C puts "Content-Type" before
  // "key".
  EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "key", "policy", "x-vesmoro-signature"}));
  EXPECT_EQ(s["fields"]["key"], s["objectKey"]);
  EXPECT_EQ(s["fields"]["Content-Type"], "image/png");
}

TEST_F(ObjectStoreTest, SessionRequestsAreValidated) {
  struct Case {
    UploadKind kind;
    std::string name, type;
    std::int64_t size;
  };
  // In order: a blank name, an empty file, one byte over the limit, a type that is not a media
  // type, and a type refused for avatars.
  const std::vector<Case> cases{{UploadKind::Attachment, "   ", "text/plain", 5},
                                {UploadKind::Attachment, "a.txt", "text/plain", 0},
                                {UploadKind::Attachment, "a.txt", "text/plain", storage::kMaxUploadBytes + 1},
                                {UploadKind::Attachment, "a.txt", "not a type", 5},
                                {UploadKind::Avatar, "a.html", "text/html", 5}};
  for (const auto& c : cases) {
    // The last value is the error code the caller wants back, so each refusal must carry
    // "messages.x" whatever its cause.
    auto r = objects->createUploadSession({c.kind, userId, std::nullopt, c.name, c.type, c.size, "messages.x"});
    ASSERT_FALSE(r) << c.name << " " << c.size;
    EXPECT_EQ(r.error().code, "messages.x");
  }
  EXPECT_TRUE(objects->createUploadSession(
      {UploadKind::Attachment, userId, std::nullopt, "../../etc/a.txt", "text/plain", 25 * 1024 * 1024, std::nullopt}));
}

TEST_F(ObjectStoreTest, SignedUploadIsStoredOnceAndReadBackThroughAnExpiringAddress) {
  auto s = session();
  auto done = objects->receiveUpload(upload(form(s["fields"], "hello")));
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 204);
  // The first upload used up the key, so the same valid fields now give a conflict and "hello"
  // stays in place, as the read below confirms.
  EXPECT_EQ(status(objects->receiveUpload(upload(form(s["fields"], "again")))), 409);

  const auto key = s["objectKey"].get<std::string>();
  auto stored = objects->uploadedObject(key, UploadKind::Attachment, userId, std::nullopt, "x");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->sizeBytes, 5);
  // The lookup must match both the kind and the user of the session, not just the key.
  EXPECT_FALSE(objects->uploadedObject(key, UploadKind::Avatar, userId, std::nullopt, "x"));
  EXPECT_FALSE(objects->uploadedObject(key, UploadKind::Attachment, "someone-else", std::nullopt, "x"));

  auto read = objects->serve(get(objects->accessUrl(key, std::chrono::seconds(60))));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->body, "hello");
  EXPECT_EQ(read->contentType, "image/png");

  EXPECT_EQ(status(objects->serve(get("http://x/storage/objects/" + key))), 403);
  EXPECT_EQ(status(objects->serve(get(objects->accessUrl(key, std::chrono::seconds(-1))))), 403);
  // Only the expiry is moved forward while the signature stays as issued, so the 403 shows that
  // the signature covers the expiry.
  auto forged = get(objects->accessUrl(key, std::chrono::seconds(60)));
  forged.query["expires"] = std::to_string(clock::nowSeconds() + 999999);
  EXPECT_EQ(status(objects->serve(forged)), 403);
}

TEST_F(ObjectStoreTest, PublicKindsAreReadableWithoutSignatureButNeverAsActiveContent) {
  auto s = session(UploadKind::Avatar, 5, "image/svg+xml");
  // The body is six bytes against a declared size of five, so the upload relies on the declared
  // size not being an exact limit.
  ASSERT_TRUE(objects->receiveUpload(upload(form(s["fields"], "<svg/>"))));
  auto read = objects->serve(get(s["publicUrl"].get<std::string>()));
  ASSERT_TRUE(read);
  // The headers may come in any order, so each flag collects its match over the whole loop.
  bool sandboxed = false, attachment = false;
  for (const auto& [k, v] : read->headers) {
    sandboxed |= k == "Content-Security-Policy" && v.find("sandbox") != std::string::npos;
    attachment |= k == "Content-Disposition" && v.rfind("attachment", 0) == 0;
  }
  EXPECT_TRUE(sandboxed);
  EXPECT_TRUE(attachment);
}

TEST_F(ObjectStoreTest, UploadsWithBadSignaturesExpiryOrSizeAreRefused) {
  auto s = session();
  auto fields = s["fields"];

  // Each variation works on a copy, because the untouched fields are needed for the last upload.
  auto tampered = fields;
  tampered["key"] = "attachments/" + crypto::newUuid();
  EXPECT_EQ(status(objects->receiveUpload(upload(form(tampered, "x")))), 403);

  auto wrongSignature = fields;
  wrongSignature["x-vesmoro-signature"] = std::string(64, '0');
  EXPECT_EQ(status(objects->receiveUpload(upload(form(wrongSignature, "x")))), 403);

  // A policy signed with our key but already expired.
  const json expiredPolicy{{"key", fields["key"]}, {"contentType", "image/png"}, {"maxBytes", 100},
                           {"expires", clock::nowSeconds() - 1}};
  auto expired = fields;
  expired["policy"] = crypto::base64Encode(expiredPolicy.dump());
  // The signature is made over the encoded policy text, so it must be computed after the policy is
  // replaced. With key, type and size all acceptable, only the expiry can fail, and the error code
  // tells this 403 apart from a bad signature.
  expired["x-vesmoro-signature"] = objects->signPolicy(expired["policy"]);
  auto e = objects->receiveUpload(upload(form(expired, "x")));
  EXPECT_EQ(status(e), 403);
  EXPECT_EQ(e.error().code, "storage.signature_expired");

  auto big = objects->receiveUpload(upload(form(fields, std::string(storage::kMaxUploadBytes + 1, 'a'))));
  EXPECT_EQ(status(big), 413);

  EXPECT_EQ(status(objects->receiveUpload(upload(form(fields, "")))), 400);
  EXPECT_EQ(status(objects->receiveUpload(upload("not multipart"))), 400);
  // The session is still usable after all the refusals.
  EXPECT_EQ(status(objects->receiveUpload(upload(form(fields, "fine")))), 204);
}
