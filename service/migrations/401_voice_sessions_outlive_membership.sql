-- A member removed by a kick or a ban keeps their voice row until their
-- client's leave arrives, so that the leave is announced to the others like
-- any other; listings skip people who are no longer members meanwhile.
DROP TRIGGER voice_sessions_member_removed;
