-- Objects in our own storage: one row per upload session, filled in when the
-- file arrives. Files live under <data>/objects/<key>.
CREATE TABLE objects (
  key TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  owner_user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  target_id TEXT,
  file_name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  declared_size INTEGER NOT NULL,
  size_bytes INTEGER,
  created_at TEXT NOT NULL,
  upload_expires_at_ms INTEGER NOT NULL,
  uploaded_at TEXT
);
CREATE INDEX objects_owner ON objects(owner_user_id);
