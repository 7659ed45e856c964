-- Uploads nothing names are swept away; these let the sweep ask each place
-- that can name an object without reading the whole table.
CREATE INDEX IF NOT EXISTS message_attachments_object ON message_attachments(object_key);
CREATE INDEX IF NOT EXISTS conversation_message_attachments_object ON conversation_message_attachments(object_key);
CREATE INDEX IF NOT EXISTS custom_emojis_object ON custom_emojis(object_key);
CREATE INDEX IF NOT EXISTS users_avatar_key ON users(avatar_key);
CREATE INDEX IF NOT EXISTS users_banner_key ON users(banner_key);
CREATE INDEX IF NOT EXISTS servers_icon_key ON servers(icon_key);
CREATE INDEX IF NOT EXISTS servers_background_key ON servers(background_key);
CREATE INDEX IF NOT EXISTS objects_upload_expires ON objects(upload_expires_at_ms);
