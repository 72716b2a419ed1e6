import type { ComponentChildren, JSX } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { returnFocus } from './focusHome';
import './ModalDialog.css';

export interface ModalDialogProps {
  label: string;
  /** The user dismissed the dialog (Escape); the owner decides whether to remove it. */
  close: () => void;
  children: ComponentChildren;
  class?: string;
}

/** A modal dialog on the platform's own: it exists exactly while its owner renders it. */
export function ModalDialog({ label, close, children, class: extra }: ModalDialogProps) {
  const ref = useRef<HTMLDialogElement>(null);

  useLayoutEffect(() => {
    const dialog = ref.current;
    const remembered = document.activeElement;
    dialog?.showModal();
    return () => {
      if (dialog?.open) dialog.close();
      // After the whole update: the owner may be removing the remembered control in it.
      queueMicrotask(() => returnFocus(remembered));
    };
  }, []);

  const onCancel = (e: JSX.TargetedEvent<HTMLDialogElement>) => {
    e.preventDefault();
    close();
  };

  return (
    <dialog ref={ref} class={extra ? `qiro-dialog ${extra}` : 'qiro-dialog'} aria-label={label} onCancel={onCancel}>
      {children}
    </dialog>
  );
}
