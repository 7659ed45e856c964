import { useState, type MouseEvent, type ReactNode } from "react";
import { useT } from "../../i18n";
import { clampMenu, ContextMenu, MenuItem, type MenuPosition } from "../../shell/ContextMenu/ContextMenu";
import { saveFileFrom } from "./saveFile";

/**
 * Right-clicking a picture offers "Save" at the pointer; nothing is written
 * until the user picks it.
 */
export function useImageSaveMenu(resolveUrl: () => Promise<string>, fileName: string): {
  onContextMenu(e: MouseEvent): void;
  menu: ReactNode;
} {
  const t = useT();
  const [at, setAt] = useState<MenuPosition | null>(null);
  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    setAt(clampMenu(e.clientX, e.clientY, 180, 48));
  };
  const menu = at && (
    <ContextMenu at={at} onClose={() => setAt(null)} className="image-context-menu" label={fileName}>
      <MenuItem
        onSelect={() => {
          setAt(null);
          void saveFileFrom(resolveUrl, fileName);
        }}
      >
        {t("common.save")}
      </MenuItem>
    </ContextMenu>
  );
  return { onContextMenu, menu };
}
