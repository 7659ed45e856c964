import { useCallback, useEffect, useRef, useState } from "react";
import { userApi } from "../../../core/api/socialApi";
import { toast } from "../../../core/toast/toastStore";
import { t } from "../../i18n";

export const NOTE_LIMIT = 512;

export interface NoteEditor {
  text: string;
  loading: boolean;
  saving: boolean;
  setText(text: string): void;
  /** Saves the trimmed text when it differs from the last saved one; resolves when no save is left to run. */
  save(): Promise<void>;
}

/**
 * The private note about one user: loaded on open (a failure shows an empty
 * note), saved one request at a time. A save asked for while one runs makes
 * the running one take another pass, so a blur followed by a close saves once.
 */
export function useNote(userId: string, failureKey: string): NoteEditor {
  const [text, setTextState] = useState("");
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const box = useRef({ text: "", saved: "", loaded: false, owed: false, running: null as Promise<void> | null });

  useEffect(() => {
    let live = true;
    userApi
      .getNote(userId)
      .then((answer) => answer?.content ?? "")
      .catch(() => "")
      .then((content) => {
        if (!live) return;
        Object.assign(box.current, { text: content, saved: content.trim(), loaded: true });
        setTextState(content);
        setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [userId]);

  const setText = useCallback((value: string) => {
    const next = value.slice(0, NOTE_LIMIT);
    box.current.text = next;
    setTextState(next);
  }, []);

  const save = useCallback((): Promise<void> => {
    const b = box.current;
    if (!b.loaded) return Promise.resolve();
    if (b.running) {
      b.owed = true;
      return b.running;
    }
    const run = async () => {
      do {
        b.owed = false;
        const value = b.text.trim();
        if (value === b.saved) continue;
        setSaving(true);
        try {
          await userApi.saveNote(userId, value);
          b.saved = value;
        } catch {
          toast.error(t(failureKey));
          b.text = b.saved;
          setTextState(b.saved);
        }
      } while (b.owed);
      setSaving(false);
    };
    b.running = run().finally(() => {
      b.running = null;
    });
    return b.running;
  }, [userId, failureKey]);

  // Whatever closes the surface, the last text is not lost.
  useEffect(() => () => void save(), [save]);

  return { text, loading, saving, setText, save };
}
